/*
 * Checks path resolution over parsed JSON documents. resolve_json_path takes a dotted path either
 * exactly or, for a single non-numeric field name, as a shorthand searched through the whole
 * document, and returns the resolved dotted path with a pointer to the value. Failures surface as
 * PathLookupError, and its message text is asserted verbatim, so any change of wording in the
 * library breaks these tests. Further cases cover turning dotted paths into bracket display form,
 * building child paths, value equality with scalar coercion, searching objects by field, and depth
 * limits that must raise instead of recursing.
 */
#include <gtest/gtest.h>

#include "assertions/json_paths.hpp"

namespace vantorix {
namespace {

Json J(const char* text) { return parse_json(text); }

// Returns the PathLookupError message, or the sentinel "<found>" when resolution succeeds, so a
// case that unexpectedly resolves shows up as a plain string mismatch; any other exception type
// escapes and fails the test.
std::string lookup_error(const Json& doc, const std::string& path) {
    try {
        resolve_json_path(doc, path);
    } catch (const PathLookupError& e) {
        return e.what();
    }
    return "<found>";
}

TEST(JsonPathTest, ResolvesExactAndShorthandPaths) {
    struct Case {
        const char* doc;
        const char* path;
        const char* resolved;
        const char* value;
    };
    // Each row is the document, the requested path, the expected resolved path and the expected
    // value as JSON text. Digit segments index arrays with leading zeros allowed, so items.001 is
    // index 1. An exact top-level hit wins over deeper keys of the same name, so id gives 1, not
    // child.id. Shorthand finds a unique key anywhere and reports its full path, such as 0.name or
    // data.user.id. A digit segment on an object is a key, and "." splits into two empty keys.
    const Case cases[] = {
        {R"({"items": [{"id": 1}, {"id": 2}]})", "items.0.id", "items.0.id", "1"},
        {R"({"items": [{"id": 1}, {"id": 2}]})", "items.001.id", "items.001.id", "2"},
        {R"({"user": null})", "user", "user", "null"},
        {R"({"id": 1, "child": {"id": 2}})", "id", "id", "1"},
        {R"([{"name": "a"}, {"x": 1}])", "name", "0.name", "\"a\""},
        {R"({"data": {"user": {"id": 7}}})", "id", "data.user.id", "7"},
        {R"({"0": "zero"})", "0", "0", "\"zero\""},
        {R"({"": {"": 5}})", ".", ".", "5"},
    };
    for (const Case& c : cases) {
        const Json doc = J(c.doc);
        const PathMatch m = resolve_json_path(doc, c.path);
        EXPECT_EQ(m.path, c.resolved) << c.path;
        // Dereferences the match, so m.value must be non-null whenever resolution succeeds.
        EXPECT_EQ(*m.value, J(c.value)) << c.path;
    }
}

TEST(JsonPathTest, LookupFailuresCarryTheirExactMessages) {
    struct Case {
        const char* doc;
        const char* path;
        const char* message;
    };
    // Messages are matched exactly. An index echoes its parsed value, so 007 is shown as 7. A
    // negative or non-digit segment on an array is an index error rather than a missing key. A
    // null or scalar in the way is a non-container error, even at the root. Ambiguous shorthand
    // lists at most five matches in document order, with an enclosing path before a nested one. A
    // shorthand with no match falls back to the exact lookup's missing-key message.
    const Case cases[] = {
        {R"({"items": [{}, {}, {}]})", "items.5.id", "Index 5 out of range for path 'items.5.id'"},
        {R"({"items": [1]})", "items.007", "Index 7 out of range for path 'items.007'"},
        {R"({"items": []})", "items.first", "Expected list index at 'first' in path 'items.first'"},
        {R"({"items": [1]})", "items.-1", "Expected list index at '-1' in path 'items.-1'"},
        {R"({"user": null})", "user.id", "Cannot traverse path 'user.id' through non-container value"},
        {R"("plain text")", "status", "Cannot traverse path 'status' through non-container value"},
        {"null", "a", "Cannot traverse path 'a' through non-container value"},
        {R"({"a": {"b": 1}})", "a.c", "Path 'a.c' is missing key 'c'"},
        {R"({"a": {"id": 1}, "b": {"id": 2}})", "id", "Field 'id' matched multiple paths: a.id, b.id. Use full path."},
        {R"({"a":{"id":1},"b":{"id":1},"c":{"id":1},"d":{"id":1},"e":{"id":1},"f":{"id":1},"g":{"id":1}})", "id",
         "Field 'id' matched multiple paths: a.id, b.id, c.id, d.id, e.id. Use full path."},
        {R"({"x": {"a": {"a": 1}}})", "a", "Field 'a' matched multiple paths: x.a, x.a.a. Use full path."},
        // A digit-only name is never searched for.
        {R"({"x": {"0": 1}})", "0", "Path '0' is missing key '0'"},
        // Not found anywhere: the exact lookup's message.
        {R"({"x": {"y": 1}})", "nope", "Path 'nope' is missing key 'nope'"},
        {R"({"x": 1})", "", "Path '' is missing key ''"},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup_error(J(c.doc), c.path), c.message) << c.path;
}

// Builds a chain of 200000 objects nested under key n with the target at the bottom. Shorthand
// search, object search and plain equality must each raise their own error type rather than
// overflow the stack.
TEST(JsonPathTest, DeepNestingFailsAsALookupInsteadOfExhaustingTheStack) {
    Json deep = Json::object();
    Json* cursor = &deep;
    for (int i = 0; i < 200000; ++i) cursor = &((*cursor)["n"] = Json::object());
    (*cursor)["target"] = 1;
    EXPECT_THROW(resolve_json_path(deep, "target"), PathLookupError);
    EXPECT_THROW(find_objects_by_field(deep, "target", 1), PathLookupError);
    EXPECT_THROW(plainly_equal(deep, deep), ValueError);
    // Unwind iteratively so the destructor does not recurse either.
    std::vector<Json> parts;
    parts.push_back(std::move(deep));
    while (!parts.empty()) {
        Json last = std::move(parts.back());
        parts.pop_back();
        // Moving the child out before last is destroyed leaves last holding only a shallow object,
        // so each destruction stays at constant depth.
        if (last.is_object() && last.contains("n")) parts.push_back(std::move(last["n"]));
    }
}

TEST(JsonPathTest, DisplayAndChildPaths) {
    // An array index becomes [n] in display form, also at the very start (0.name gives [0].name)
    // and back to back (0.0 gives [0][0]).
    EXPECT_EQ(_dot_path_to_display("items.0.id"), "items[0].id");
    EXPECT_EQ(_dot_path_to_display("0.name"), "[0].name");
    EXPECT_EQ(_dot_path_to_display("orders.0.items.12.sku"), "orders[0].items[12].sku");
    EXPECT_EQ(_dot_path_to_display("0.0"), "[0][0]");
    EXPECT_EQ(_dot_path_to_display("data"), "data");
    EXPECT_EQ(_append_resolved_path("items[1]", "price"), "items[1].price");
    EXPECT_EQ(_append_resolved_path("data", ""), "data");
    EXPECT_EQ(_append_resolved_path("data", "0.x"), "data.[0].x");
    EXPECT_EQ(_append_resolved_path("data", "a[0].x"), "dataa[0].x");
    // An index child becomes [n]. A named child is joined to its parent with a dot, except under
    // an empty parent, where the name stands alone.
    EXPECT_EQ(_child_path("", std::size_t{0}), "[0]");
    EXPECT_EQ(_child_path("", std::string("items")), "items");
    EXPECT_EQ(_child_path("[0]", std::string("user")), "[0].user");
    // Shorthand needs a single non-empty segment that is not all digits.
    EXPECT_TRUE(_is_shorthand_field_path("id"));
    EXPECT_FALSE(_is_shorthand_field_path("a.b"));
    EXPECT_FALSE(_is_shorthand_field_path("12"));
    EXPECT_FALSE(_is_shorthand_field_path(""));
}

TEST(JsonPathTest, ValueEqualityWithScalarCoercion) {
    struct Case {
        const char* actual;
        const char* expected;
        bool equal;
    };
    // Booleans match 1 and 0, and numeric strings match numbers after trimming. A string matches
    // its own JSON-quoted text, and "null" matches null. A blank string is not zero, and
    // containers never match their string form. Objects compare without key order, so 1 and true
    // match inside an object, yet ["1"] does not match [1]. Case matters, NaN never equals itself,
    // and integers beyond double precision are compared exactly.
    const Case cases[] = {
        {"1", "1.0", true},
        {"true", "1", true},
        {"false", "0", true},
        {R"("1.0")", "1", true},
        {R"(" ")", "0", false},
        {R"("abc")", R"("\"abc\"")", true},
        {R"("1")", "true", true},
        {R"(" true ")", "true", true},
        {R"("null")", "null", true},
        {R"("[1]")", "[1]", false},
        {R"(["1"])", "[1]", false},
        {R"({"a": 1, "b": [1, 2]})", R"({"b": [1.0, 2], "a": true})", true},
        {R"("Abc")", R"("abc")", false},
        {"null", R"("")", false},
        {R"("NaN")", "NaN", false},
        {"9007199254740993", "9007199254740992.0", false},
        {R"("Infinity")", "Infinity", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(_values_equal(J(c.actual), J(c.expected)), c.equal) << c.actual << " vs " << c.expected;
    // Trims and parses a numeric string, but leaves a blank string, or text holding a JSON object,
    // as the original string.
    EXPECT_EQ(_coerce_scalar_for_compare(J(R"(" 42 ")")), J("42"));
    EXPECT_EQ(_coerce_scalar_for_compare(J(R"("  ")")), J(R"("  ")"));
    EXPECT_EQ(_coerce_scalar_for_compare(J(R"("{\"a\": 1}")")), J(R"("{\"a\": 1}")"));
}

// Search returns every object whose field equals the value under the same coercion. Results come
// in document order with an enclosing object before the objects inside it, and the root object is
// reported as data.
TEST(JsonPathTest, FindsObjectsInDocumentOrderEnclosingFirst) {
    const Json doc = J(R"({"id": 7, "items": [{"id": 7}, {"id": 8, "sub": {"user": {"id": "7"}}}]})");
    // Both the number 7 and the string "7" must find the same three objects, including the one
    // whose id is the string "7".
    for (const Json& value : {J("7"), J(R"("7")")}) {
        const std::vector<PathMatch> found = find_objects_by_field(doc, "id", value);
        ASSERT_EQ(found.size(), 3u);
        EXPECT_EQ(found[0].path, "data");
        EXPECT_EQ(found[1].path, "items[0]");
        EXPECT_EQ(found[2].path, "items[1].sub.user");
    }
    const Json nested = J(R"([{"user": {"id": 1}}, {"user": {"id": 2}}])");
    // A dotted field is followed inside each candidate, so only the element whose user.id is 2
    // matches, and it is reported as [1].
    const std::vector<PathMatch> by_dot_path = find_objects_by_field(nested, "user.id", J("2"));
    ASSERT_EQ(by_dot_path.size(), 1u);
    EXPECT_EQ(by_dot_path[0].path, "[1]");
    // A scalar document yields no matches rather than an error.
    EXPECT_TRUE(find_objects_by_field(J(R"("text")"), "id", J("1")).empty());
}

}  // namespace
}  // namespace vantorix
