/* Grammar of the G-code/macro language. Every action is one call into the driver or the
   expression operations, so that the grammar stays a grammar. */
%code requires {
#include "param/variantnumbers.h"

#include <QVariant>
#include <utility>
class gcode_driver;

// The parser's value: a QVariant whose copies between the token and the value stack, several
// per token, skip Qt's type handlers when both sides hold a plain number (or nothing): those
// need no construction, and QVariant's own assignment copies them the same way. Anything else
// is assigned by QVariant.
struct ParserValue : QVariant {
    using QVariant::QVariant;
    ParserValue() = default;
    ParserValue(const ParserValue &) = default;
    ParserValue(const QVariant &other) : QVariant(other) {}
    ParserValue &operator=(const ParserValue &other)
    {
        assignVariant(*this, other);
        return *this;
    }
    ParserValue &operator=(const QVariant &other)
    {
        assignVariant(*this, other);
        return *this;
    }
    ParserValue &operator=(QVariant &&other) noexcept
    {
        QVariant::operator=(std::move(other));
        return *this;
    }
    // Back to an invalid value, as assigning QVariant() does, without Qt's handlers for a plain one.
    void reset()
    {
        if (variantIsPlain(*this))
            data_ptr() = QVariant::Private();
        else
            QVariant::operator=(QVariant());
    }
};
}

%code {
#include "interp/language/gcode_driver.h"
#include "interp/language/gcode_expressions.h"
#include "interp/language/gcode_tokens.h"

// The parse stack is fixed: a parse that needs more than 200 entries stops as exhausted.
#define YYINITDEPTH 200
#define YYMAXDEPTH 200
// Never grow (nor byte-copy) the stack of QVariants: a full stack is exhaustion.
#define yyoverflow(...) YYNOMEM

namespace {

int gcodeparser_lex(ParserValue *value, gcode_driver *driver)
{
    value->reset();
    G_Scanner &scanner = *driver->scanner;
    switch (scanner.statementParse) {
    case G_Scanner::StatementParseOff:
    case G_Scanner::StatementParseExecuteReading:
        return scanner.nextToken(value, driver);
    case G_Scanner::StatementParseExecuteStart:
        return gcodeExecutePassStatementStart(driver, value);
    case G_Scanner::StatementParsePrimed:
        scanner.statementParse = G_Scanner::StatementParseReading;
        return gcode_token::LineEnd;
    case G_Scanner::StatementParseReading: {
        const int token = scanner.yylex(value, driver);
        if (token == gcode_token::LineEnd)
            scanner.statementParse = G_Scanner::StatementParseDone;
        else if (token == gcode_token::EndOfInput)
            scanner.statementParse = G_Scanner::StatementParseInputEnded;
        return token;
    }
    default:
        return gcode_token::EndOfInput;
    }
}

void gcodeparser_error(gcode_driver *driver, const char *message)
{
    driver->parserError(QString::fromLatin1(message));
}

} // namespace
}

%define api.prefix {gcodeparser_}
%define api.pure full
%define api.value.type {ParserValue}
%parse-param {gcode_driver *driver}
%lex-param {gcode_driver *driver}

%token TK_LINE_END 10
%token TK_O_WORD 300
%token TK_N_WORD 301
%token TK_G_WORD 302
%token TK_M_WORD 303
%token TK_PERCENT 307
%token TK_ADDRESS 308
%token TK_INT_LITERAL 309
%token TK_REAL_LITERAL 310
%token TK_SIGIL 311
%token TK_SIN 312
%token TK_COS 313
%token TK_TAN 314
%token TK_COMMA 315
%token TK_GOTO 316
%token TK_IF 317
%token TK_WHILE 318
%token TK_DO 319
%token TK_END 320
%token TK_EQ 321
%token TK_NE 322
%token TK_GT 323
%token TK_LT 324
%token TK_GE 325
%token TK_LE 326
%token TK_CALL 327
%token TK_P_WORD 328
%token TK_L_WORD 329
%token TK_M99 331
%token TK_SQRT 332
%token TK_ATAN 333
%token TK_ABS 334
%token TK_FUP 335
%token TK_FIX 336
%token TK_STRING_LITERAL 337
%token TK_MARCODIALOG 338
%token TK_ROUND 339
%token TK_MOD 340
%token TK_ATTRIBUTE 341
%token TK_FORWARDKINEMATICS 342
%token TK_REVERSEKINEMATICS 343
%token TK_DEBUG 344
%token TK_THEN 345
%token TK_SHL 346
%token TK_SHR 347
%token TK_CALLREMOTEPARSER 348
%token TK_SETREMOTEPARAM 349
%token TK_GETREMOTEPARAM 350
%token TK_WIDGETFUNC 351
%token TK_SYSTEM 352
%token TK_CIRCLEBYTHREEPT 353
%token TK_SPHERELEASTFIT 354
%token TK_ASIN 355
%token TK_ACOS 356
%token TK_GETGRAVITYPOINT 357
%token TK_INT 358
%token TK_REAL 359
%token TK_SHRINKQUAD 360
%token TK_UMINUS 365

%left TK_EQ TK_NE TK_GT TK_LT TK_GE TK_LE TK_SHL TK_SHR
%left '+' '-'
%left '*' '/'
%precedence TK_UMINUS

%start program_text

%%

/* The parser's own start rule adds the end of input after program_text. */
program_text
    : lines
    ;

lines
    : lines line
    | line
    ;

line
    : TK_O_WORD expr TK_LINE_END { driver->programLineAction($2); }
    | TK_PERCENT expr TK_LINE_END { driver->programLineAction($2); }
    | TK_M99 TK_LINE_END { driver->returnLineAction(); }
    | TK_N_WORD TK_INT_LITERAL words TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineBlock, paramVariantToInt($2), QVariant()); }
    | words TK_LINE_END { driver->statementLineAction(gcode_driver::LineBlock, -1, QVariant()); }
    | TK_N_WORD TK_INT_LITERAL TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineLabelOnly, paramVariantToInt($2), QVariant()); }
    | TK_N_WORD TK_INT_LITERAL TK_MARCODIALOG expr TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineDialog, paramVariantToInt($2), $4); }
    | TK_MARCODIALOG expr TK_LINE_END { driver->statementLineAction(gcode_driver::LineDialog, -1, $2); }
    | TK_N_WORD TK_INT_LITERAL TK_DEBUG expr TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineDebug, paramVariantToInt($2), $4); }
    | TK_DEBUG expr TK_LINE_END { driver->statementLineAction(gcode_driver::LineDebug, -1, $2); }
    | TK_N_WORD TK_INT_LITERAL assignment TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineAssignment, paramVariantToInt($2), $3); }
    | assignment TK_LINE_END { driver->statementLineAction(gcode_driver::LineAssignment, -1, $1); }
    | TK_N_WORD TK_INT_LITERAL goto_stmt TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineGoto, paramVariantToInt($2), $3); }
    | goto_stmt TK_LINE_END { driver->statementLineAction(gcode_driver::LineGoto, -1, $1); }
    | TK_N_WORD TK_INT_LITERAL while_stmt TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineWhile, paramVariantToInt($2), $3); }
    | while_stmt TK_LINE_END { driver->statementLineAction(gcode_driver::LineWhile, -1, $1); }
    | TK_N_WORD TK_INT_LITERAL end_stmt TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineEnd, paramVariantToInt($2), $3); }
    | end_stmt TK_LINE_END { driver->statementLineAction(gcode_driver::LineEnd, -1, $1); }
    | TK_N_WORD TK_INT_LITERAL call TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineCall, paramVariantToInt($2), $3); }
    | call TK_LINE_END { driver->statementLineAction(gcode_driver::LineCall, -1, $1); }
    | TK_N_WORD TK_INT_LITERAL call call_args TK_LINE_END
        { driver->statementLineAction(gcode_driver::LineCallWithArgs, paramVariantToInt($2), $3); }
    | call call_args TK_LINE_END { driver->statementLineAction(gcode_driver::LineCallWithArgs, -1, $1); }
    | TK_LINE_END
    | TK_PERCENT TK_LINE_END
    ;

call_args
    : call_args call_arg
    | call_arg
    ;

call_arg
    : TK_ADDRESS expr { driver->callArgumentAction(paramVariantToInt($1), $2); }
    ;

words
    : words word
    | word
    ;

word
    : TK_ADDRESS expr { if ($1.type() == QVariant::Int) driver->addressWordAction(paramVariantToInt($1), $2); }
    | TK_P_WORD expr { driver->addressWordAction(paramVariantToInt($1), $2); }
    | TK_L_WORD expr { driver->addressWordAction(paramVariantToInt($1), $2); }
    | TK_G_WORD expr { driver->gWordAction($2); }
    | TK_M_WORD expr { driver->mWordAction($2); }
    ;

call
    : TK_CALL TK_P_WORD expr { $$ = driver->callValue($3, QVariant()); }
    | TK_CALL TK_P_WORD expr TK_INT_LITERAL { $$ = driver->callValue($3, $4); }
    | TK_CALL TK_P_WORD expr TK_L_WORD expr { $$ = driver->callValue($3, $5); }
    ;

goto_stmt
    : TK_IF expr TK_GOTO TK_INT_LITERAL { $$ = driver->gotoValue($2, paramVariantToInt($4)); }
    | TK_GOTO TK_INT_LITERAL { $$ = driver->gotoValue(QVariant(), paramVariantToInt($2)); }
    ;

while_stmt
    : TK_WHILE expr TK_DO TK_INT_LITERAL { $$ = driver->whileValue($2, paramVariantToInt($4)); }
    ;

end_stmt
    : TK_END TK_INT_LITERAL { $$ = driver->endValue(paramVariantToInt($2)); }
    ;

assignment
    : expr
    | TK_IF expr TK_THEN assignment { $$ = driver->conditionalAssignment($2, $4); }
    | TK_SIGIL TK_INT_LITERAL '=' expr
        { $$ = gcode_expr::stageAssignment(*driver, $1, $2, 0, -1, $4); }
    | TK_SIGIL '[' expr ']' '=' expr
        { $$ = gcode_expr::stageAssignment(*driver, $1, $3, 0, -1, $6); }
    | TK_SIGIL TK_INT_LITERAL TK_ATTRIBUTE '=' expr
        { $$ = gcode_expr::stageAssignment(*driver, $1, $2, paramVariantToInt($3), -1, $5); }
    | TK_SIGIL TK_INT_LITERAL TK_ATTRIBUTE '[' expr ']' '=' expr
        { $$ = gcode_expr::stageAssignment(*driver, $1, $2, paramVariantToInt($3), paramVariantToInt($5), $8); }
    | TK_SIGIL '[' expr ']' TK_ATTRIBUTE '=' expr
        { $$ = gcode_expr::stageAssignment(*driver, $1, $3, paramVariantToInt($5), -1, $7); }
    | TK_SIGIL '[' expr ']' TK_ATTRIBUTE '[' expr ']' '=' expr
        { $$ = gcode_expr::stageAssignment(*driver, $1, $3, paramVariantToInt($5), paramVariantToInt($7), $10); }
    ;

expr
    : expr '+' expr { $$ = gcode_expr::add($1, $3); }
    | expr '-' expr { $$ = gcode_expr::subtract($1, $3); }
    | expr '*' expr { $$ = gcode_expr::multiply($1, $3); }
    | expr '/' expr { $$ = gcode_expr::divide(*driver, $1, $3); }
    | '[' expr ']' { $$ = gcode_expr::bracket($2); }
    | '-' expr %prec TK_UMINUS { $$ = gcode_expr::negate($2); }
    | TK_INT_LITERAL
    | TK_REAL_LITERAL
    | TK_STRING_LITERAL
    | TK_SIGIL TK_INT_LITERAL { $$ = gcode_expr::readVariable(*driver, $1, $2, 0, -1); }
    | TK_SIGIL TK_INT_LITERAL TK_ATTRIBUTE
        { $$ = gcode_expr::readVariable(*driver, $1, $2, paramVariantToInt($3), -1); }
    | TK_SIGIL TK_INT_LITERAL TK_ATTRIBUTE '[' expr ']'
        { $$ = gcode_expr::readVariable(*driver, $1, $2, paramVariantToInt($3), paramVariantToInt($5)); }
    | TK_SIGIL '[' expr ']' { $$ = gcode_expr::readVariable(*driver, $1, $3, 0, -1); }
    | TK_SIGIL '[' expr ']' TK_ATTRIBUTE
        { $$ = gcode_expr::readVariable(*driver, $1, $3, paramVariantToInt($5), -1); }
    | TK_SIGIL '[' expr ']' TK_ATTRIBUTE '[' expr ']'
        { $$ = gcode_expr::readVariable(*driver, $1, $3, paramVariantToInt($5), paramVariantToInt($7)); }
    | TK_ROUND '[' expr ']' { $$ = gcode_expr::function1(gcode_token::ROUND, $3); }
    | TK_ROUND '[' expr TK_COMMA expr ']' { $$ = gcode_expr::roundTo($3, $5); }
    | TK_CIRCLEBYTHREEPT '[' expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::CIRCLEBYTHREEPT, QVariantList{$3, $5, $7, $9, $11, $13, $15, $17, $19}); }
    | TK_SPHERELEASTFIT '[' expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::SPHERELEASTFIT, QVariantList{$3, $5, $7, $9, $11}); }
    | TK_GETGRAVITYPOINT '[' expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::GETGRAVITYPOINT, QVariantList{$3, $5, $7}); }
    | TK_SHRINKQUAD '[' expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::SHRINKQUAD, QVariantList{$3, $5, $7, $9, $11, $13, $15, $17, $19, $21, $23, $25, $27, $29, $31, $33, $35, $37}); }
    | TK_FORWARDKINEMATICS '[' expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::FORWARDKINEMATICS, QVariantList{$3, $5, $7, $9, $11, $13, $15, $17, $19, $21}); }
    | TK_REVERSEKINEMATICS '[' expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::REVERSEKINEMATICS, QVariantList{$3, $5, $7, $9, $11, $13, $15, $17, $19, $21}); }
    | TK_CALLREMOTEPARSER '[' expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::CALLREMOTEPARSER, QVariantList{$3, $5, $7}); }
    | TK_SETREMOTEPARAM '[' expr TK_COMMA expr TK_COMMA expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::SETREMOTEPARAM, QVariantList{$3, $5, $7, $9, $11}); }
    | TK_GETREMOTEPARAM '[' expr TK_COMMA expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::GETREMOTEPARAM, QVariantList{$3, $5, $7, $9}); }
    | TK_WIDGETFUNC '[' expr TK_COMMA expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::WIDGETFUNC, QVariantList{$3, $5, $7, $9}); }
    | TK_SYSTEM '[' expr TK_COMMA expr TK_COMMA expr ']'
        { $$ = gcode_expr::functionStatement(*driver, gcode_token::SYSTEM, QVariantList{$3, $5, $7}); }
    | TK_MOD '[' expr TK_COMMA expr ']' { $$ = gcode_expr::mod(*driver, $3, $5); }
    | TK_ATAN '[' expr TK_COMMA expr ']' { $$ = gcode_expr::atan2Degrees($3, $5); }
    | TK_INT '[' expr ']' { $$ = gcode_expr::function1(gcode_token::INT, $3); }
    | TK_REAL '[' expr ']' { $$ = gcode_expr::function1(gcode_token::REAL, $3); }
    | TK_SIN '[' expr ']' { $$ = gcode_expr::function1(gcode_token::SIN, $3); }
    | TK_COS '[' expr ']' { $$ = gcode_expr::function1(gcode_token::COS, $3); }
    | TK_TAN '[' expr ']' { $$ = gcode_expr::function1(gcode_token::TAN, $3); }
    | TK_SQRT '[' expr ']' { $$ = gcode_expr::function1(gcode_token::SQRT, $3); }
    | TK_ASIN '[' expr ']' { $$ = gcode_expr::function1(gcode_token::ASIN, $3); }
    | TK_ACOS '[' expr ']' { $$ = gcode_expr::function1(gcode_token::ACOS, $3); }
    | TK_ABS '[' expr ']' { $$ = gcode_expr::function1(gcode_token::ABS, $3); }
    | TK_FUP '[' expr ']' { $$ = gcode_expr::function1(gcode_token::FUP, $3); }
    | TK_FIX '[' expr ']' { $$ = gcode_expr::function1(gcode_token::FIX, $3); }
    | expr TK_EQ expr { $$ = gcode_expr::compare(gcode_token::EQ, $1, $3); }
    | expr TK_NE expr { $$ = gcode_expr::compare(gcode_token::NE, $1, $3); }
    | expr TK_GT expr { $$ = gcode_expr::compare(gcode_token::GT, $1, $3); }
    | expr TK_LT expr { $$ = gcode_expr::compare(gcode_token::LT, $1, $3); }
    | expr TK_GE expr { $$ = gcode_expr::compare(gcode_token::GE, $1, $3); }
    | expr TK_LE expr { $$ = gcode_expr::compare(gcode_token::LE, $1, $3); }
    | expr TK_SHL expr { $$ = gcode_expr::shiftLeft($1, $3); }
    | expr TK_SHR expr { $$ = gcode_expr::shiftRight($1, $3); }
    ;

%%

// The whole input through the grammar: 0 accepted, 1 syntax error, 2 stack exhausted.
int gcodeParserRunFullGrammar(gcode_driver *driver)
{
    return gcodeparser_parse(driver);
}

// The parse function of the driver; both passes read plain statements themselves.
int gcodeParserRun(gcode_driver *driver)
{
    if (driver->executeMode == 0)
        return gcodeIndexPass(driver, &gcodeParserRunFullGrammar);
    return gcodeExecutePass(driver, &gcodeParserRunFullGrammar);
}
