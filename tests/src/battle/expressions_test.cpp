/*
 * Feeds script lines to tokenizeExpression and compares the flat list of floats left in an
 * ExpressionBuffer with lists worked out by hand. codesOf runs one line into a new buffer, and
 * each LineCase row goes through it as a test of its own. The later tests let two lines share a
 * buffer, fill one past its end, and check the precedence and saturation helpers by themselves.
 */
#include "src/battle/expressions.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include <string>
#include <vector>

namespace {

std::vector<float> codesOf(const std::string& line, bool infix, bool* whole = nullptr)
{
    ExpressionBuffer buffer;
    const bool fitted = tokenizeExpression(line.c_str(), buffer, infix);
    if (whole)
        *whole = fitted;
    // The braces pick the iterator-range constructor, since a float pointer cannot become a float
    // element; the first `count` codes are copied.
    return {buffer.codes, buffer.codes + buffer.count};
}

struct LineCase
{
    const char* line;
    bool infix;
    std::vector<float> codes;
};

class ExpressionLineTest : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(ExpressionLineTest, TokenizesTo)
{
    const LineCase& c = GetParam();
    EXPECT_EQ(codesOf(c.line, c.infix), c.codes) << c.line;
}

// An accumulator line puts the operator before a bare number, so + 10 gives 1, 10. Code 28 opens a
// postfix program, where 30 says that the next float is a literal: RPN X 30 + gives 28, 34, 30,
// 30, 1, and the second 30 is the number. In 8 - 2 - 1 the first minus comes out before the last
// operand, while 2 ^ 3 ^ 2 holds both operators back to the end, as ^ groups from the right.
INSTANTIATE_TEST_SUITE_P(
    Lines, ExpressionLineTest,
    ::testing::Values(
        LineCase{"SET 100", false, {6, 100}}, LineCase{"SET - 40", false, {6, -40}},
        LineCase{"+ 10", false, {1, 10}}, LineCase{"- 10", false, {2, 10}},
        LineCase{"NONE", false, {}}, LineCase{"+ 5 NONE * 3", false, {1, 5}},
        LineCase{"RESET ABS LOOP_COUNT", false, {8, 7, 21}},
        LineCase{"INFIX ANGLE + 180", false, {28, 38, 30, 180, 1}},
        LineCase{"LOOP_COUNT == 2", true, {28, 21, 30, 2, 44}},
        LineCase{"INFIX 2 ^ 3 ^ 2", false, {28, 30, 2, 30, 3, 30, 2, 33, 33}},
        LineCase{"INFIX 8 - 2 - 1", false, {28, 30, 8, 30, 2, 2, 30, 1, 2}},
        LineCase{"INFIX ATAN2 ( 1 , 2 )", false, {28, 30, 1, 30, 2, 43}},
        LineCase{"INFIX RND % 6", false, {28, 5, 30, 6, 32}},
        LineCase{"INFIX SIN ( X + 1 )", false, {28, 34, 30, 1, 1, 25}},
        LineCase{"INFIX ! X && Y || AX", false, {28, 34, 52, 35, 50, 36, 51}},
        LineCase{"INFIX 1 + 2 * 3", false, {28, 30, 1, 30, 2, 30, 3, 3, 1}},
        LineCase{"INFIX ( 1 + 2 ) * 3", false, {28, 30, 1, 30, 2, 1, 30, 3, 3}},
        LineCase{"RPN X 30 +", false, {28, 34, 30, 30, 1}},
        LineCase{"5 \\ 2", true, {28, 30, 5, 30, 2, 4}}, LineCase{"abc", true, {28, 30, 0}},
        // Unbalanced parentheses: an open one is dropped, a close one without it ends nothing.
        LineCase{"( 1 + 2", true, {28, 30, 1, 30, 2, 1}},
        LineCase{"1 + 2 )", true, {28, 30, 1, 30, 2, 1}}, LineCase{") 1", true, {28, 30, 1}},
        // An operator left without its operand is dropped.
        LineCase{"SET", false, {}}, LineCase{"+ 10 SET", false, {1, 10}},
        LineCase{"SET -", false, {}}, LineCase{"+ RPN X", false, {28, 34}}));

TEST(ExpressionTest, TwoLinesOfOneKeyAppend)
{
    ExpressionBuffer buffer;
    ASSERT_TRUE(tokenizeExpression("SET 100", buffer, false));
    ASSERT_TRUE(tokenizeExpression("INFIX X + 1", buffer, false));
    EXPECT_EQ(std::vector<float>(buffer.codes, buffer.codes + buffer.count),
              (std::vector<float>{6, 100, 28, 34, 30, 1, 1}));
}

// 60 words do not fit 42 floats: the line is cut at a whole word and said to be cut, and an
// operator never loses its operand.
TEST(ExpressionTest, LongLinesAreCutAtWholeWords)
{
    std::string accumulator;
    std::string infix = "INFIX 1";
    for (int i = 0; i < 30; ++i)
    {
        accumulator += "+ 1 ";
        infix += " + 1";
    }
    bool whole = true;
    const std::vector<float> sums = codesOf(accumulator, false, &whole);
    EXPECT_FALSE(whole);
    ASSERT_EQ(sums.size(), size_t(kExpressionBufferSize));
    for (size_t i = 0; i < sums.size(); i += 2)
        EXPECT_EQ(sums[i], 1.0f);

    // Uncut, this line would take 93 floats: the 28, two for the first literal and three for each
    // of the thirty + 1.
    const std::vector<float> program = codesOf(infix, false, &whole);
    EXPECT_FALSE(whole);
    ASSERT_LE(program.size(), size_t(kExpressionBufferSize));
    ASSERT_EQ(program.front(), 28.0f);
    // Every literal keeps its number: walking the program by words lands on its end.
    size_t i = 1;
    // A literal takes two floats, another code one. Had the cut split a literal, its 30 would
    // stand last and the walk would end one past the size.
    while (i < program.size())
        i += program[i] == 30.0f ? 2 : 1;
    EXPECT_EQ(i, program.size());

    // A second line meets the first one's room.
    ExpressionBuffer full;
    tokenizeExpression(accumulator.c_str(), full, false);
    EXPECT_FALSE(tokenizeExpression("INFIX 1 + 1", full, false));
    EXPECT_EQ(full.count, kExpressionBufferSize);
}

TEST(ExpressionTest, PrecedenceTable)
{
    struct Row
    {
        int code;
        int precedence;
        bool right;
    };
    // A higher number binds tighter: 33 with 40 goes ahead of 32 with 30, and that ahead of 1 with
    // 20. Codes without a rank, such as 28 and 99, give 0.
    for (const Row& row :
         {Row{1, 20, false}, Row{4, 30, false}, Row{5, 60, false}, Row{6, 50, false},
          Row{21, 60, false}, Row{27, 50, false}, Row{28, 0, false}, Row{32, 30, false},
          Row{33, 40, true}, Row{39, 60, false}, Row{40, 0, false}, Row{43, 50, false},
          Row{49, 10, false}, Row{51, 5, false}, Row{52, 35, true}, Row{99, 0, false}})
    {
        EXPECT_EQ(operatorPrecedence(row.code), row.precedence) << row.code;
        EXPECT_EQ(isRightAssociative(row.code), row.right) << row.code;
    }
}

TEST(ExpressionTest, ConversionsSaturate)
{
    // A plain cast of a double outside the int32 range, or of NaN, is undefined in C++, so the
    // helper has to settle these cases before it converts. In range it cuts towards zero.
    EXPECT_EQ(saturatingInt32(1e300), INT32_MAX);
    EXPECT_EQ(saturatingInt32(-1e300), INT32_MIN);
    EXPECT_EQ(saturatingInt32(std::nan("")), 0);
    EXPECT_EQ(saturatingInt32(-2.9), -2);
}

} // namespace
