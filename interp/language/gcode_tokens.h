#pragma once
// Token numbers of the G-code/macro language, shared by the scanner and the grammar.
// The grammar declares its tokens with these same numbers; single-character tokens use the
// character's own code.

namespace gcode_token {

enum Token : int {
    EndOfInput = 0,
    LineEnd = 10,
    Star = '*',
    Plus = '+',
    Minus = '-',
    Slash = '/',
    Assign = '=',
    LeftBracket = '[',
    RightBracket = ']',

    O_WORD = 300,
    N_WORD = 301,
    G_WORD = 302,
    M_WORD = 303,
    PERCENT = 307,
    ADDRESS = 308,
    INT_LITERAL = 309,
    REAL_LITERAL = 310,
    SIGIL = 311,
    SIN = 312,
    COS = 313,
    TAN = 314,
    COMMA = 315,
    GOTO = 316,
    IF = 317,
    WHILE = 318,
    DO = 319,
    END = 320,
    EQ = 321,
    NE = 322,
    GT = 323,
    LT = 324,
    GE = 325,
    LE = 326,
    CALL = 327,
    P_WORD = 328,
    L_WORD = 329,
    M99 = 331,
    SQRT = 332,
    ATAN = 333,
    ABS = 334,
    FUP = 335,
    FIX = 336,
    STRING_LITERAL = 337,
    MARCODIALOG = 338,
    ROUND = 339,
    MOD = 340,
    ATTRIBUTE = 341,
    FORWARDKINEMATICS = 342,
    REVERSEKINEMATICS = 343,
    DEBUG = 344,
    THEN = 345,
    SHL = 346,
    SHR = 347,
    CALLREMOTEPARSER = 348,
    SETREMOTEPARAM = 349,
    GETREMOTEPARAM = 350,
    WIDGETFUNC = 351,
    SYSTEM = 352,
    CIRCLEBYTHREEPT = 353,
    SPHERELEASTFIT = 354,
    ASIN = 355,
    ACOS = 356,
    GETGRAVITYPOINT = 357,
    INT = 358,
    REAL = 359,
    SHRINKQUAD = 360,
    UMINUS = 365,  // precedence of unary minus only; never returned by the scanner
};

// Name of a token for dumps and diagnostics ("LINE_END", "'+'", "INT_LITERAL", ...).
const char *tokenName(int token);

} // namespace gcode_token
