/*
 * Turns a token number into fixed text through one switch. It keeps no state, and numbers without
 * a case share one fallback text.
 */
#include "interp/language/gcode_tokens.h"

namespace gcode_token {

// Takes an int rather than Token, so a number outside the enum is allowed. The result points to a
// string literal: it stays valid for the whole run and must not be freed or changed.
const char *tokenName(int token)
{
    switch (token) {
    case EndOfInput: return "END_OF_INPUT";
    // This token has the line feed's own code, 10, so a raw line feed character gives the same
    // name.
    case LineEnd: return "LINE_END";
    // Operators print as the quoted character: 43, the code of '+', gives "'+'".
    case Star: return "'*'";
    case Plus: return "'+'";
    case Minus: return "'-'";
    case Slash: return "'/'";
    case Assign: return "'='";
    case LeftBracket: return "'['";
    case RightBracket: return "']'";
    case O_WORD: return "O_WORD";
    case N_WORD: return "N_WORD";
    case G_WORD: return "G_WORD";
    case M_WORD: return "M_WORD";
    case PERCENT: return "PERCENT";
    case ADDRESS: return "ADDRESS";
    case INT_LITERAL: return "INT_LITERAL";
    case REAL_LITERAL: return "REAL_LITERAL";
    case SIGIL: return "SIGIL";
    case SIN: return "SIN";
    case COS: return "COS";
    case TAN: return "TAN";
    case COMMA: return "COMMA";
    case GOTO: return "GOTO";
    case IF: return "IF";
    case WHILE: return "WHILE";
    case DO: return "DO";
    case END: return "END";
    case EQ: return "EQ";
    case NE: return "NE";
    case GT: return "GT";
    case LT: return "LT";
    case GE: return "GE";
    case LE: return "LE";
    case CALL: return "CALL";
    case P_WORD: return "P_WORD";
    case L_WORD: return "L_WORD";
    case M99: return "M99";
    case SQRT: return "SQRT";
    case ATAN: return "ATAN";
    case ABS: return "ABS";
    case FUP: return "FUP";
    case FIX: return "FIX";
    case STRING_LITERAL: return "STRING_LITERAL";
    case MARCODIALOG: return "MARCODIALOG";
    case ROUND: return "ROUND";
    case MOD: return "MOD";
    case ATTRIBUTE: return "ATTRIBUTE";
    case FORWARDKINEMATICS: return "FORWARDKINEMATICS";
    case REVERSEKINEMATICS: return "REVERSEKINEMATICS";
    case DEBUG: return "DEBUG";
    case THEN: return "THEN";
    case SHL: return "SHL";
    case SHR: return "SHR";
    case CALLREMOTEPARSER: return "CALLREMOTEPARSER";
    case SETREMOTEPARAM: return "SETREMOTEPARAM";
    case GETREMOTEPARAM: return "GETREMOTEPARAM";
    case WIDGETFUNC: return "WIDGETFUNC";
    case SYSTEM: return "SYSTEM";
    case CIRCLEBYTHREEPT: return "CIRCLEBYTHREEPT";
    case SPHERELEASTFIT: return "SPHERELEASTFIT";
    case ASIN: return "ASIN";
    case ACOS: return "ACOS";
    case GETGRAVITYPOINT: return "GETGRAVITYPOINT";
    case INT: return "INT";
    case REAL: return "REAL";
    case SHRINKQUAD: return "SHRINKQUAD";
    // Named apart from Minus, so a dump can tell the two numbers, 365 and 45, from each other.
    case UMINUS: return "UMINUS";
    // Reached by gaps in the numbering such as 330 and by characters without a case, such as '('.
    default: return "?";
    }
}

} // namespace gcode_token
