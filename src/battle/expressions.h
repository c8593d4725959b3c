// The trigger language's small expressions: the words and their codes, the tokenizer that
// turns one expression line into codes and the compiler from infix to postfix programs.
// Programs are floats holding whole-number codes and literal numbers.
#pragma once
#include <cstdint>
#include <string>

enum class ExpressionOp : int32_t
{
    Add = 1,
    Subtract = 2,
    Multiply = 3,
    Divide = 4,
    Random = 5,
    Set = 6,
    Abs = 7,
    Reset = 8,
    OwnTankHoriz = 9,
    OwnTankVert = 10,
    OwnTankDirect = 11,
    OtherTankHoriz = 12,
    OtherTankVert = 13,
    OtherTankDirect = 14,
    OtherTankX = 15,
    OtherTankY = 16,
    OwnTankX = 17,
    OwnTankY = 18,
    Match = 19,
    TerrainBottom = 20,
    LoopCount = 21,
    Floor = 22,
    Ceil = 23,
    Round = 24,
    Sin = 25,
    Cos = 26,
    Tan = 27,
    Postfix = 28, // first code of a postfix program
    Literal = 30, // a literal number follows (postfix programs)
    Current = 31,
    Remainder = 32,
    Power = 33,
    X = 34,
    Y = 35,
    AX = 36,
    BX = 37,
    Angle = 38,
    PowerField = 39,
    Open = 40,
    Close = 41,
    Comma = 42,
    Atan2 = 43,
    Equal = 44,
    NotEqual = 45,
    Greater = 46,
    GreaterEqual = 47,
    Less = 48,
    LessEqual = 49,
    And = 50,
    Or = 51,
    Not = 52,
};

// Codes one key of a command collects, the expression lines of that key together.
constexpr int kExpressionBufferSize = 42;

struct ExpressionBuffer
{
    float codes[kExpressionBufferSize];
    int32_t count = 0;
};

// Double to integer as data may ask for it: saturated at the int32 range, NaN giving 0.
int32_t saturatingInt32(double value);

int32_t operatorPrecedence(int32_t code);
bool isRightAssociative(int32_t code);

// Appends the codes of one expression line to `buffer` (accumulator form unless `infix`, as
// an "IF" condition is). What does not fit is cut at a whole word: false then, for the
// caller's log line. An operator left without its operand is dropped.
bool tokenizeExpression(const char* text, ExpressionBuffer& buffer, bool infix);

// Rewrites `count` infix codes at `codes` in place as a postfix program that starts with 28;
// returns its length. Needs room for one code more than `count`.
int32_t compileExpression(float* codes, int32_t count);
