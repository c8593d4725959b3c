/*
 * Turns the text of an expression into a list of float codes appended to a shared buffer.
 * tokenizeExpression reads word by word and LineWriter stores the codes, refusing words that no
 * longer fit. Text comes in three forms: accumulator steps, postfix and infix. The first two are
 * stored as written, while infix is rearranged by compileExpression into the same postfix form,
 * marked by a leading Postfix code. Operators and numbers share one float array, so each form
 * needs its own way to tell them apart.
 */
#include "src/battle/expressions.h"

#include "platform/tagrecord.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

struct OpWord
{
    const char* word;
    ExpressionOp op;
};

// "INFIX", "RPN", "SET", "NONE" and "-" after "SET" are read by the tokenizer itself.
constexpr OpWord kOpWords[] = {
    {"+", ExpressionOp::Add},
    {"-", ExpressionOp::Subtract},
    {"*", ExpressionOp::Multiply},
    {"/", ExpressionOp::Divide},
    {"\\", ExpressionOp::Divide},
    {"RND", ExpressionOp::Random},
    {"ABS", ExpressionOp::Abs},
    {"RESET", ExpressionOp::Reset},
    {"STANK_HORIZ", ExpressionOp::OwnTankHoriz},
    {"STANK_VERT", ExpressionOp::OwnTankVert},
    {"STANK_DIRECT", ExpressionOp::OwnTankDirect},
    {"CTANK_HORIZ", ExpressionOp::OtherTankHoriz},
    {"CTANK_VERT", ExpressionOp::OtherTankVert},
    {"CTANK_DIRECT", ExpressionOp::OtherTankDirect},
    {"CTANK_X", ExpressionOp::OtherTankX},
    {"CTANK_Y", ExpressionOp::OtherTankY},
    {"STANK_X", ExpressionOp::OwnTankX},
    {"STANK_Y", ExpressionOp::OwnTankY},
    {"MATCH", ExpressionOp::Match},
    {"TERRAIN_BOTTOM", ExpressionOp::TerrainBottom},
    {"LOOP_COUNT", ExpressionOp::LoopCount},
    {"FLOOR", ExpressionOp::Floor},
    {"CEIL", ExpressionOp::Ceil},
    {"ROUND", ExpressionOp::Round},
    {"SIN", ExpressionOp::Sin},
    {"COS", ExpressionOp::Cos},
    {"TAN", ExpressionOp::Tan},
    {"CURRENT", ExpressionOp::Current},
    {"%", ExpressionOp::Remainder},
    {"^", ExpressionOp::Power},
    {"X", ExpressionOp::X},
    {"Y", ExpressionOp::Y},
    {"AX", ExpressionOp::AX},
    {"BX", ExpressionOp::BX},
    {"ANGLE", ExpressionOp::Angle},
    {"POWER", ExpressionOp::PowerField},
    {"(", ExpressionOp::Open},
    {")", ExpressionOp::Close},
    {",", ExpressionOp::Comma},
    {"ATAN2", ExpressionOp::Atan2},
    {"==", ExpressionOp::Equal},
    {"!=", ExpressionOp::NotEqual},
    {">", ExpressionOp::Greater},
    {">=", ExpressionOp::GreaterEqual},
    {"<", ExpressionOp::Less},
    {"<=", ExpressionOp::LessEqual},
    {"&&", ExpressionOp::And},
    {"||", ExpressionOp::Or},
    {"!", ExpressionOp::Not},
};

// The match is exact and case-sensitive. Null tells the tokenizer to read the word as a number.
const OpWord* findOpWord(const char* word)
{
    for (const OpWord& candidate : kOpWords)
        if (std::strcmp(candidate.word, word) == 0)
            return &candidate;
    return nullptr;
}

float code(ExpressionOp op)
{
    return float(int32_t(op));
}

// In accumulator form an operator is followed by its bare operand, so position tells numbers from
// codes. The other two forms put a Literal code before each number instead.
enum class Mode
{
    Accumulator,
    Infix,
    Postfix,
};

// An accumulator operator takes the next float as its operand.
bool takesOperand(ExpressionOp op)
{
    // Depends on the enum keeping every operator that takes an operand between Add and Set; a new
    // one placed outside that range would not be tracked as pending.
    return op >= ExpressionOp::Add && op <= ExpressionOp::Set;
}

// The codes of one line, appended a whole word at a time.
struct LineWriter
{
    ExpressionBuffer& buffer;
    int32_t start;
    bool cut = false;
    int32_t pendingOperator = -1; // where an accumulator operator waits for its operand

    // Stores all the codes of a word or none, so a Literal is not parted from its number. After
    // the first refusal everything later is refused too; otherwise a shorter word could slip in
    // behind the gap and change the meaning.
    bool put(std::initializer_list<float> codes)
    {
        if (cut || buffer.count + int32_t(codes.size()) > kExpressionBufferSize)
        {
            cut = true;
            return false;
        }
        for (float value : codes)
            buffer.codes[buffer.count++] = value;
        // Whatever was just stored serves as the operand of a waiting operator.
        pendingOperator = -1;
        return true;
    }
    void putOperator(ExpressionOp op, Mode mode)
    {
        // The position is noted after put, because put itself clears it.
        if (put({code(op)}) && mode == Mode::Accumulator && takesOperand(op))
            pendingOperator = buffer.count - 1;
    }
    void dropPendingOperator()
    {
        if (pendingOperator >= 0)
            buffer.count = pendingOperator;
        pendingOperator = -1;
    }
};

} // namespace

// Converting a double outside the int32 range is undefined in C++, so the limits are tested first.
// Within them the fraction is cut towards zero: -2.7 becomes -2.
int32_t saturatingInt32(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= double(INT32_MIN))
        return INT32_MIN;
    if (value >= double(INT32_MAX))
        return INT32_MAX;
    return int32_t(value);
}

// A higher number binds tighter. Not sits between multiplication and power, so "! X * Y" negates X
// alone while "! X ^ 2" negates the power. Parentheses and unlisted codes get 0, which stops an
// operator from popping past an open parenthesis.
int32_t operatorPrecedence(int32_t code)
{
    switch (ExpressionOp(code))
    {
    case ExpressionOp::Add:
    case ExpressionOp::Subtract:
        return 20;
    case ExpressionOp::Multiply:
    case ExpressionOp::Divide:
    case ExpressionOp::Remainder:
        return 30;
    case ExpressionOp::Power:
        return 40;
    case ExpressionOp::Not:
        return 35;
    case ExpressionOp::Equal:
    case ExpressionOp::NotEqual:
    case ExpressionOp::Greater:
    case ExpressionOp::GreaterEqual:
    case ExpressionOp::Less:
    case ExpressionOp::LessEqual:
        return 10;
    case ExpressionOp::And:
    case ExpressionOp::Or:
        return 5;
    case ExpressionOp::Set:
    case ExpressionOp::Abs:
    case ExpressionOp::Floor:
    case ExpressionOp::Ceil:
    case ExpressionOp::Round:
    case ExpressionOp::Sin:
    case ExpressionOp::Cos:
    case ExpressionOp::Tan:
    case ExpressionOp::Atan2:
        return 50;
    case ExpressionOp::Random:
    case ExpressionOp::Reset:
    case ExpressionOp::Current:
        return 60;
    default:
        break;
    }
    // Both range tests rely on the enum order. These codes stand for values rather than
    // operations, and 60 makes the next operator move them to the output first.
    if (code >= int32_t(ExpressionOp::OwnTankHoriz) && code <= int32_t(ExpressionOp::LoopCount))
        return 60;
    if (code >= int32_t(ExpressionOp::X) && code <= int32_t(ExpressionOp::PowerField))
        return 60;
    return 0;
}

// Equal operators on the right are applied first: 2 ^ 3 ^ 2 is 2 ^ 9 = 512. For Not it lets "! !
// X" keep the first Not waiting until the second is done.
bool isRightAssociative(int32_t code)
{
    return code == int32_t(ExpressionOp::Power) || code == int32_t(ExpressionOp::Not);
}

// Appends one expression after whatever the buffer already holds; infix only chooses the starting
// form, which the words RPN and INFIX can change. Returns false if something did not fit, in which
// case the buffer keeps the part that did.
bool tokenizeExpression(const char* text, ExpressionBuffer& buffer, bool infix)
{
    LineWriter line{buffer, buffer.count};
    Mode mode = infix ? Mode::Infix : Mode::Accumulator;
    bool setFlag = false;
    char word[256];
    const char* position = text;
    while (!line.cut)
    {
        position = readToken(position, nullptr, word, 0);
        if (!word[0] || std::strcmp(word, "NONE") == 0)
            break;
        if (std::strcmp(word, "RPN") == 0 || std::strcmp(word, "INFIX") == 0)
        {
            line.dropPendingOperator(); // a new form starts: the operator has no operand
            if (word[0] == 'R')
            {
                line.put({code(ExpressionOp::Postfix)});
                mode = Mode::Postfix;
            }
            else
                mode = Mode::Infix;
            continue;
        }
        if (std::strcmp(word, "SET") == 0)
        {
            line.putOperator(ExpressionOp::Set, mode);
            setFlag = true;
            continue;
        }
        // Directly after SET a minus is a sign, not a subtraction: "SET - 5" stores Set and -5,
        // while "- 5" alone stores Subtract and 5.
        if (mode == Mode::Accumulator && setFlag && std::strcmp(word, "-") == 0)
        {
            position = readToken(position, nullptr, word, 0);
            // If the text ends after the minus, Set is still pending and is dropped at the end of
            // the function.
            if (!word[0] || std::strcmp(word, "NONE") == 0)
                break;
            line.put({float(-textToReal(word))});
            setFlag = false;
            continue;
        }
        if (const OpWord* op = findOpWord(word))
        {
            line.putOperator(op->op, mode);
            continue;
        }
        const float number = float(textToReal(word));
        if (mode == Mode::Accumulator)
            line.put({number});
        else
            line.put({code(ExpressionOp::Literal), number});
        setFlag = false;
    }
    if (line.cut)
    {
        // "+ 10" is one piece: an operator whose operand did not fit goes too.
        line.dropPendingOperator();
    }
    // Only the codes from line.start on are compiled, so earlier expressions in the buffer are
    // untouched. The work array has one extra place because the result can be one longer than its
    // input.
    if (mode == Mode::Infix)
    {
        const int32_t count = buffer.count - line.start;
        float compiled[kExpressionBufferSize + 1];
        std::memcpy(compiled, buffer.codes + line.start, size_t(count) * sizeof(float));
        int32_t length = compileExpression(compiled, count);
        // The leading 28 may not fit a full buffer: keep what does, a whole literal at a time.
        const int32_t room = kExpressionBufferSize - line.start;
        if (length > room)
        {
            line.cut = true;
            int32_t kept = 0;
            // Walks whole pieces, counting a literal as two. With room for 5, "1 + 2" compiles to
            // 6 codes: Postfix, two literals of two codes each, and Add. The loop keeps the first
            // 5 and Add is lost.
            for (int32_t i = 0; i < room;)
            {
                const int32_t size = compiled[i] == code(ExpressionOp::Literal) ? 2 : 1;
                if (i + size > room)
                    break;
                i += size;
                kept = i;
            }
            length = kept;
        }
        std::memcpy(buffer.codes + line.start, compiled, size_t(length) * sizeof(float));
        // The count is set afresh because the compiled form may be shorter: parentheses and commas
        // leave no codes behind.
        buffer.count = line.start + length;
    }
    else
        line.dropPendingOperator();
    return !line.cut;
}

// Converts infix to postfix in place with an operator stack, the shunting-yard method, and returns
// the new length. "( 2 + 3 ) * 4" becomes 2 3 + 4 *. The array must have room for count + 1
// floats; an empty input yields just the Postfix code.
int32_t compileExpression(float* codes, int32_t count)
{
    std::vector<float> output;
    std::vector<float> stack;
    output.reserve(size_t(count) + 1);
    stack.reserve(size_t(count));
    const auto top = [&] { return saturatingInt32(stack.back()); };
    const auto popUntilOpen = [&]
    {
        while (!stack.empty() && top() != int32_t(ExpressionOp::Open))
        {
            output.push_back(stack.back());
            stack.pop_back();
        }
    };
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t c = saturatingInt32(codes[i]);
        // A literal goes straight to the output with its number, which is skipped so that it
        // cannot be taken for an operator. A Literal code at the very end has no number and is
        // dropped.
        if (codes[i] == code(ExpressionOp::Literal))
        {
            if (i + 1 < count)
            {
                output.push_back(codes[i]);
                output.push_back(codes[++i]);
            }
            continue;
        }
        switch (ExpressionOp(c))
        {
        // Atan2 waits beneath its parenthesis until the matching close, so both arguments reach
        // the output before it: "ATAN2 ( Y , X )" becomes Y X ATAN2.
        case ExpressionOp::Open:
        case ExpressionOp::Atan2:
            stack.push_back(codes[i]);
            break;
        // Discards the open parenthesis after emptying down to it. A close without an open moves
        // the whole stack to the output and is otherwise ignored.
        case ExpressionOp::Close:
            popUntilOpen();
            if (!stack.empty())
            {
                stack.pop_back();
                if (!stack.empty() && top() == int32_t(ExpressionOp::Atan2))
                {
                    output.push_back(stack.back());
                    stack.pop_back();
                }
            }
            break;
        // Finishes the first argument but leaves the parenthesis in place for the second.
        case ExpressionOp::Comma:
            popUntilOpen();
            break;
        default:
        {
            const int32_t precedence = operatorPrecedence(c);
            const bool right = isRightAssociative(c);
            while (!stack.empty())
            {
                const int32_t topPrecedence = operatorPrecedence(top());
                // Equal precedence pops for left-associative operators, so 8 - 3 - 2 becomes 8 3 -
                // 2 - and gives 3. Right-associative ones leave their equals on the stack.
                if (right ? topPrecedence <= precedence : topPrecedence < precedence)
                    break;
                output.push_back(stack.back());
                stack.pop_back();
            }
            stack.push_back(codes[i]);
            break;
        }
        }
    }
    // An unmatched "(" is dropped: it would do nothing in the program anyway.
    while (!stack.empty())
    {
        if (top() != int32_t(ExpressionOp::Open))
            output.push_back(stack.back());
        stack.pop_back();
    }
    // The input may be overwritten only now that all of it has been read into output and stack.
    codes[0] = code(ExpressionOp::Postfix);
    for (size_t i = 0; i < output.size(); ++i)
        codes[i + 1] = output[i];
    return int32_t(output.size()) + 1;
}
