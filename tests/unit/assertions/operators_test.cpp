/*
 * Covers operator evaluation, failure messages and coercion warnings for assertions.
 * _matches_operator takes an operator name with the actual and expected JSON values and returns
 * pass or fail. It throws ValueError when the operator is unknown or the two kinds cannot be
 * compared. _format_message renders the failure text for an AssertionInput from its type,
 * operator, path and expected value together with the actual value. _type_coercion_warning gives a
 * warning only when equality needed scalar coercion.
 */
#include <gtest/gtest.h>

#include "assertions/operators.hpp"
#include "core/errors.hpp"

namespace vantorix {
namespace {

Json J(const char* text) { return parse_json(text); }

TEST(OperatorTest, DecidesEveryOperatorOfTheTable) {
    struct Case {
        const char* op;
        const char* actual;
        const char* expected;
        bool passes;
    };
    // Each row is the operator, the actual value, the expected value and the verdict; operators
    // that ignore the expected value get null. empty accepts null, "", [] and {} but not 0, false
    // or a single space. contains on an object checks keys only, without turning 1 into "1", while
    // on an array it coerces elements either way. contains on a number is false, not an error.
    // not_contains on null passes, and less_than is false for null. successful accepts 200 and 399
    // but not 400 or 200.0. is_json does not parse string text. all_ready needs a non-empty array
    // in which 0.0 and null fail.
    const Case cases[] = {
        {"equals", R"("42")", "42", true},
        {"equals", R"("active")", R"("inactive")", false},
        {"not_equals", "1", "1.0", false},
        {"not_equals", "1", "2", true},
        {"exists", "null", "null", true},
        {"not_exists", "null", "null", false},
        {"empty", "null", "null", true},
        {"empty", R"("")", "null", true},
        {"empty", "[]", "null", true},
        {"empty", "{}", "null", true},
        {"empty", "0", "null", false},
        {"empty", "false", "null", false},
        {"empty", R"(" ")", "null", false},
        {"not_empty", "[]", "null", false},
        {"not_empty", "[0]", "null", true},
        {"contains", R"("xabcx")", R"("abc")", true},
        {"contains", R"("xabcx")", R"("")", true},
        {"contains", R"("xabcx")", R"("ABC")", false},
        {"contains", R"({"k": "v"})", R"("k")", true},
        {"contains", R"({"k": "v"})", R"("v")", false},
        {"contains", R"({"1": "v"})", "1", false},
        {"contains", R"([1, "2", 3])", "2", true},
        {"contains", "[1, 2]", R"("2")", true},
        {"contains", "5", "5", false},
        {"not_contains", "[1, 2]", "3", true},
        {"not_contains", R"("abc")", R"("b")", false},
        {"not_contains", "null", "1", true},
        {"less_than", "999", "1000", true},
        {"less_than", "1000", "1000", false},
        {"less_than", "null", "1000", false},
        {"successful", "200", "null", true},
        {"successful", "399", "null", true},
        {"successful", "400", "null", false},
        {"successful", "200.0", "null", false},
        {"successful", "null", "null", false},
        {"is_json", "[]", "null", true},
        {"is_json", R"("{}")", "null", false},
        {"all_ready", "[true, 1, \"x\"]", "null", true},
        {"all_ready", "[true, null]", "null", false},
        {"all_ready", "[true, 0.0]", "null", false},
        {"all_ready", "[]", "null", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_matches_operator(c.op, J(c.actual), J(c.expected)), c.passes)
            << c.op << " " << c.actual << " " << c.expected;
}

// Kinds that cannot be compared throw ValueError instead of returning false: a number searched in
// a string, a list in an object, null in a string, or a numeric string against a number for
// less_than.
TEST(OperatorTest, IncompatibleKindsAndUnknownOperatorsAreEvaluationFailures) {
    EXPECT_THROW(_matches_operator("contains", J(R"("text")"), J("5")), ValueError);
    EXPECT_THROW(_matches_operator("contains", J(R"({"a": 1})"), J("[1]")), ValueError);
    EXPECT_THROW(_matches_operator("not_contains", J(R"("text")"), J("null")), ValueError);
    EXPECT_THROW(_matches_operator("less_than", J(R"("5")"), J("6")), ValueError);
    // FAIL inside the try records a missing throw, and the catch then checks the exact message.
    try {
        _matches_operator("between", J("1"), J("2"));
        FAIL();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Unsupported operator: between");
    }
}

// A null path leaves the path field at its default.
AssertionInput assertion(const char* type, const char* op, const char* expected, const char* path) {
    AssertionInput a;
    a.type = type;
    a.operator_ = op;
    a.expected = J(expected);
    if (path) a.path = path;
    return a;
}

TEST(OperatorTest, FailureMessagesShowDisplayForms) {
    struct Case {
        AssertionInput a;
        const char* actual;
        const char* message;
    };
    // Messages show values in display form: strings unquoted, lists in Python literal form with
    // single quotes, and null as None. Wording differs per operator. Status codes say "status
    // code", empty and contains use "to be" and "to contain", and exists has no actual part.
    // not_equals on a json_path keeps the operator name with its underscore, unlike on a status
    // code.
    const Case cases[] = {
        {assertion("status_code", "equals", "200", nullptr), "201", "Expected status code equals 200, but got 201"},
        {assertion("status_code", "not_equals", "404", nullptr), "404",
         "Expected status code not equals 404, but got 404"},
        {assertion("json_path", "not_empty", "null", "data.items"), "[]", "Expected data.items to be not empty, but got []"},
        {assertion("json_path", "empty", "null", "a"), R"("x")", "Expected a to be empty, but got x"},
        {assertion("json_path", "exists", "null", "a"), "null", "Expected a to exist"},
        {assertion("json_path", "not_exists", "null", "a"), "null", "Expected a to not exist"},
        {assertion("json_path", "contains", R"("z")", "tags"), R"(["a"])", "Expected tags to contain z, but got ['a']"},
        {assertion("json_path", "equals", R"("active")", "status"), R"("inactive")",
         "Expected status equals active, but got inactive"},
        {assertion("json_path", "equals", R"("active")", "status"), R"(["a", "b"])",
         "Expected status equals active, but got ['a', 'b']"},
        {assertion("json_path", "equals", R"("active")", "status"), "null", "Expected status equals active, but got None"},
        {assertion("json_path", "not_equals", "1.5", "x"), "1.5", "Expected x not_equals 1.5, but got 1.5"},
    };
    for (const Case& c : cases) EXPECT_EQ(_format_message(c.a, J(c.actual)), c.message);
}

// A warning appears only when the types differ and the values still match after coercion. 1
// against 1.0 matches without coercion, and "2" against "1" does not match at all, so both give
// nullopt.
TEST(OperatorTest, TypeCoercionWarningOnlyWhenCoercionWasNeeded) {
    EXPECT_EQ(_type_coercion_warning("id", J(R"("123")"), J("123"), "en"),
              "Type mismatch: id matched after scalar coercion (str '123' vs int 123).");
    // With no language argument the warning comes out in the same non-English text that "de"
    // gives. A null or empty name is shown as value.
    EXPECT_EQ(_type_coercion_warning("id", J(R"("1")"), J("1")),
              "Несовпадение типов: id совпал после приведения scalar (str '1' vs int 1).");
    EXPECT_EQ(_type_coercion_warning(std::nullopt, J("true"), J(R"("1")"), "de"),
              "Несовпадение типов: value совпал после приведения scalar (bool True vs str '1').");
    // Values inside the warning use literal form. The string with an apostrophe is therefore
    // double-quoted, and the string holding both quote kinds escapes its apostrophe.
    EXPECT_EQ(_type_coercion_warning("", J(R"("it's")"), J(R"("\"it's\"")"), "en"),
              "Type mismatch: value matched after scalar coercion (str \"it's\" vs str '\"it\\'s\"').");
    EXPECT_EQ(_type_coercion_warning("id", J("1"), J("1.0"), "en"), std::nullopt);
    EXPECT_EQ(_type_coercion_warning("id", J(R"("2")"), J("1"), "en"), std::nullopt);
    // Only "en" stays English, while "de" maps to "ru".
    EXPECT_EQ(_human_language("en"), "en");
    EXPECT_EQ(_human_language("de"), "ru");
}

}  // namespace
}  // namespace vantorix
