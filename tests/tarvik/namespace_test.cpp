/*
 * Checks the dynamic Value type and the maps built on it: the plain Dict, the Namespace and
 * ConfigNamespace that also read keys as members, and the ProtectedDict that refuses assignment.
 * Nested maps given to a namespace constructor turn into namespaces of the same kind, while a
 * value written by key keeps its type. The config readers convert stored values on each read and
 * take an optional default for missing keys. Failures are checked by kind and often by exact
 * message, so changing a text breaks tests here.
 */
#include "tarvik/namespace.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tarvik/errors.h"

using tarvik::ConfigNamespace;
using tarvik::Dict;
using tarvik::Namespace;
using tarvik::ProtectedDict;
using tarvik::Value;

namespace {

// Runs f and gives the failure's text, or "<none>" when it did not fail with E.
template <class E, class F>
std::string failure_text(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    } catch (...) {
        // A failure of another kind gets its own text, so comparing the result with an expected
        // message checks the exception's type as well.
        return "<other failure>";
    }
    return "<none>";
}

}  // namespace

TEST(NamespaceBuild, NestedMapsBecomeAttributeMaps) {
    Namespace n(Dict{{"a", Dict{{"b", 1}}}});
    ASSERT_TRUE(n.at("a").is_namespace());
    EXPECT_FALSE(n.at("a").is_config_namespace());
    EXPECT_EQ(n.at("a").as_namespace().at("b"), Value(1));
    EXPECT_EQ(n.get_attr("a").as_namespace().get_attr("b"), Value(1));

    ConfigNamespace c(Dict{{"sec", Dict{{"inner", Dict{{"x", "1"}}}}}});
    ASSERT_TRUE(c.at("sec").is_config_namespace());
    // The conversion goes down through every level, and the inner maps take the kind of the outer
    // one.
    EXPECT_TRUE(c.at("sec").as_map().at("inner").is_config_namespace());
}

TEST(NamespaceBuild, ConstructorArguments) {
    struct Case {
        std::string label;
        // Construction is wrapped in a function so that a throwing case fails inside the loop's
        // try block and not while the table is being built.
        std::function<Namespace()> make;
        std::string failure;  // empty: builds
    };
    const std::vector<Case> cases = {
        {"named entries", [] { return Namespace{{"x", 1}, {"y", "two"}}; }, ""},
        {"pair list", [] { return Namespace(Value(Value::List{Value::List{"k", 5}, Value::List{"j", 6}})); }, ""},
        {"text", [] { return Namespace(Value("abc")); }, "Cannot extrapolate Namespace from string"},
        {"number", [] { return Namespace(Value(5)); }, "First argument must be mapping or iterable"},
        {"none", [] { return Namespace(Value()); }, "First argument must be mapping or iterable"},
        {"two positional",
         [] { return Namespace::from_args({Value(Dict{}), Value(Dict{})}); },
         "Namespace expected at most 1 argument, got 2"},
        {"protected named", [] { return Namespace{{"keys", 1}}; }, "Key name 'keys' is protected"},
        {"extension group", [] { return Namespace{{"video", 1}}; }, "Key name 'video' is protected"},
        {"protected nested", [] { return Namespace(Dict{{"a", Dict{{"items", 1}}}}); },
         "Key name 'items' is protected"},
    };
    for (const auto& c : cases) {
        std::string got;
        try {
            Namespace n = c.make();
            got = "";
        } catch (const std::exception& e) {
            got = e.what();
        }
        EXPECT_EQ(got, c.failure) << c.label;
    }
    // The kinds: text and other values are invalid values; arity is a wrong argument;
    // protection is a missing attribute.
    EXPECT_THROW(Namespace(Value("abc")), tarvik::ValueError);
    EXPECT_THROW(Namespace::from_args({Value(1), Value(2), Value(3)}), tarvik::TypeError);
    EXPECT_THROW((Namespace{{"video", 1}}), tarvik::AttributeError);

    // The inner pair as a Value: a list of one list could also be read as a copy of that list.
    Namespace from_pairs(Value(Value::List{Value(Value::List{"k", 5})}), {{"m", 7}});
    // Entries from the pair list come first, and the named ones follow in order.
    EXPECT_EQ(from_pairs.keys(), (std::vector<std::string>{"k", "m"}));
}

TEST(NamespaceBuild, ConfigNamespaceHasItsOwnProtectedNames) {
    // Each class protects its own set of names: "video" is refused only by Namespace and "list"
    // only by ConfigNamespace.
    EXPECT_NO_THROW((ConfigNamespace{{"video", 1}}));
    EXPECT_THROW((ConfigNamespace{{"getint", 1}}), tarvik::AttributeError);
    EXPECT_THROW((ConfigNamespace{{"list", 1}}), tarvik::AttributeError);
    EXPECT_NO_THROW((Namespace{{"list", 1}}));
}

TEST(NamespaceAccess, KeyAndMemberWrites) {
    Namespace n;
    Dict plain{{"b", 1}};
    // Writing by key stores the map as it is, while set_attr turns the same map into a namespace.
    n["by_key"] = plain;
    n.set_attr("by_name", plain);
    EXPECT_TRUE(n.at("by_key").is_dict());
    EXPECT_TRUE(n.at("by_name").is_namespace());

    // Writing by key is not protected; writing by member name is.
    n.set("video", 1);
    EXPECT_EQ(n.at("video"), Value(1));
    EXPECT_EQ(failure_text<tarvik::AttributeError>([&] { n.set_attr("video", 2); }), "Key name 'video' is protected");
    // A key stored under a protected name still reads by member name when it is no operation.
    EXPECT_EQ(n.get_attr("video"), Value(1));
    // Deleting by member name is refused for a protected name even though the key is present.
    EXPECT_THROW(n.del_attr("video"), tarvik::AttributeError);

    EXPECT_EQ(failure_text<tarvik::AttributeError>([&] { n.get_attr("missing"); }), "missing");
    EXPECT_EQ(failure_text<tarvik::AttributeError>([&] { n.del_attr("missing"); }), "missing");
    n.del_attr("by_key");
    // The base class is asked on purpose, since the namespace's own contains() also answers true
    // for names of operations.
    EXPECT_FALSE(n.Dict::contains("by_key"));
    // The name of an operation reads as the operation, never as a stored value.
    n.set("keys", 3);
    EXPECT_THROW(n.get_attr("keys"), tarvik::AttributeError);
}

TEST(NamespaceAccess, MembershipCountsOperations) {
    Namespace n{{"a", 1}};
    struct Case {
        std::string key;
        bool in;
    };
    // "keys" counts as a member without being stored because it names an operation. "video" is
    // protected against writing but is no operation, so it does not count.
    for (const Case& c : std::vector<Case>{{"a", true}, {"keys", true}, {"to_dict", true}, {"tree_view", true},
                                           {"b", false}, {"video", false}}) {
        EXPECT_EQ(n.contains(c.key), c.in) << c.key;
    }
    ConfigNamespace cfg;
    EXPECT_TRUE(cfg.contains("getboolean"));
    EXPECT_FALSE(n.contains("getboolean"));
}

TEST(NamespaceAccess, ConfigReadsFallBackToLowerCase) {
    ConfigNamespace c{{"my_key", 5}};
    // Nothing is stored under "MY_KEY", so the read succeeds through its lower-case form.
    EXPECT_EQ(c.get_attr("MY_KEY"), Value(5));
    EXPECT_EQ(c.get_attr("my_key"), Value(5));
    EXPECT_THROW(c.get_attr("other"), tarvik::AttributeError);
}

TEST(NamespaceForms, DictTextAndOutline) {
    Namespace n(Dict{{"a", Dict{{"b", 1}}}, {"c", "x"}, {"l", Value::List{Value(Namespace{{"z", 1}})}}});
    Dict d = n.to_dict();
    EXPECT_TRUE(d.at("a").is_dict());
    // Values inside lists are left as they are.
    EXPECT_TRUE(d.at("l").as_list()[0].is_namespace());

    Namespace simple(Dict{{"a", Dict{{"b", 1}}}, {"c", 2}});
    // The method indents each level by four spaces, whereas the free function marks each level
    // with "|  " by default.
    EXPECT_EQ(simple.tree_view(), "a\n    b\nc\n");
    EXPECT_EQ(tarvik::tree_view(simple.to_dict()), "a\n|  b\nc\n");
    // The number is the depth to start from and the text is repeated once per level, so top keys
    // get one dash and the nested key gets two.
    EXPECT_EQ(tarvik::tree_view(simple.to_dict(), 1, "-"), "-a\n--b\n-c\n");

    EXPECT_EQ(simple.str(), "{'a': {'b': 1}, 'c': 2}");
    EXPECT_EQ(simple.repr(), "<Namespace: {'a': {'b': 1}, 'c': 2}>");
    EXPECT_EQ((ConfigNamespace{{"k", "v"}}.repr()), "<ConfigNamespace: {'k': 'v'}>");
    // Calling the namespace gives its values in key order, without the keys.
    EXPECT_EQ(simple(), (Value::List{Value(Namespace{{"b", 1}}), Value(2)}));
}

TEST(ConfigNamespaceReaders, Bool) {
    ConfigNamespace c{{"my_bool", "No"}};
    EXPECT_FALSE(c.bool_("MY_BOOL"));
    struct Case {
        Value stored;
        bool expected;
    };
    // Text is false only for a few words in any letter case, so "anything" is true. Other values
    // go by their own truth: zero, none and an empty list are false.
    const std::vector<Case> cases = {
        {"yes", true},   {"anything", true}, {"", false},  {"n", false},  {"NO", false}, {"False", false},
        {"f", false},    {"0", false},       {"1", true},  {true, true},  {false, false}, {0, false},
        {7, true},       {0.0, false},       {Value(), false}, {Value::List{}, false}, {Value::List{1}, true},
    };
    for (const auto& t : cases) {
        ConfigNamespace cfg;
        cfg.set("v", t.stored);
        EXPECT_EQ(cfg.bool_("v"), t.expected) << t.stored.repr();
        EXPECT_EQ(cfg.getboolean("v"), t.expected) << t.stored.repr();
    }
    // A default of false must still count as given; only a call without a default throws for a
    // missing key.
    EXPECT_FALSE(c.bool_("missing", false));
    EXPECT_THROW(c.bool_("missing"), tarvik::AttributeError);
}

TEST(ConfigNamespaceReaders, NumbersAndDefaults) {
    // Number text may have spaces around it and underscores between digits, so " 42 " reads as 42
    // and "1_000" as 1000.
    ConfigNamespace c{{"i", " 42 "}, {"neg", "-7"}, {"grouped", "1_000"}, {"f", "2.5"}, {"bad", "4.2"},
                      {"word", "abc"}, {"real", 3.9}, {"exp", "1e3"}};
    EXPECT_EQ(c.int_("i"), 42);
    EXPECT_EQ(c.getint("neg"), -7);
    EXPECT_EQ(c.int_("grouped"), 1000);
    // A stored real number is cut towards zero, 3.9 to 3, but text with a fraction such as "4.2"
    // is refused as an integer below.
    EXPECT_EQ(c.int_("real"), 3);
    EXPECT_DOUBLE_EQ(c.float_("f"), 2.5);
    EXPECT_DOUBLE_EQ(c.getfloat("i"), 42.0);
    EXPECT_DOUBLE_EQ(c.float_("exp"), 1000.0);
    EXPECT_THROW(c.int_("bad"), tarvik::ValueError);
    EXPECT_THROW(c.int_("word"), tarvik::ValueError);
    EXPECT_THROW(c.float_("word"), tarvik::ValueError);
    // A zero default counts as given.
    EXPECT_EQ(c.int_("missing", 0), 0);
    EXPECT_DOUBLE_EQ(c.float_("missing", 0.0), 0.0);
    EXPECT_THROW(c.int_("missing"), tarvik::AttributeError);
}

TEST(ConfigNamespaceReaders, List) {
    ConfigNamespace c{{"l", "[5, 4, 3]"}, {"semi", "a; b"}, {"num", 5}};
    // The outer brackets are dropped, the text is split at commas and each item is trimmed, but
    // the items stay text.
    EXPECT_EQ(c.list("l"), (Value::List{"5", "4", "3"}));
    auto to_int = [](const std::string& s) { return Value(std::stoll(s)); };
    // The converter runs on each item after trimming and turns "5" into the number 5.
    EXPECT_EQ(c.list("l", {}, ",", true, to_int), (Value::List{5, 4, 3}));
    // With trimming off, the brackets stay as well, so they end up in the first and last items.
    EXPECT_EQ(c.list("l", {}, ",", false), (Value::List{"[5", " 4", " 3]"}));
    EXPECT_EQ(c.list("semi", {}, ";"), (Value::List{"a", "b"}));
    EXPECT_TRUE(c.list("missing", Value::List{}).empty());
    EXPECT_THROW(c.list("missing"), tarvik::AttributeError);
    // A stored number is not wrapped into a list of one; only the conversion of text is accepted
    // here.
    EXPECT_THROW(c.list("num"), tarvik::TypeError);
}

TEST(ProtectedDictTest, RefusesAssignmentOnly) {
    ProtectedDict p{{"a", 1}, {"m", Dict{{"x", 1}}}};
    EXPECT_EQ(failure_text<tarvik::AttributeError>([&] { p.set("a", 2); }),
              "This is a protected dict, cannot change anything");
    EXPECT_EQ(failure_text<tarvik::AttributeError>([&] { p.set_attr("b", 2); }),
              "This is a protected dict, cannot change anything");
    // Only direct assignment is refused. Update, pop, setdefault and clear still change the map,
    // so code must not rely on it being constant.
    p.update(Dict{{"b", 2}});
    EXPECT_EQ(p["b"], Value(2));
    EXPECT_EQ(p.pop("a"), Value(1));
    EXPECT_EQ(p.setdefault("c", 3), Value(3));
    // A stored map stays changeable.
    p.at("m").as_map().set("x", 5);
    EXPECT_EQ(p["m"].as_map().at("x"), Value(5));
    // Reading a missing key throws and does not insert an empty value as std::map would.
    EXPECT_THROW(p["nope"], tarvik::KeyError);

    Dict copy = p.copy();
    copy.set("z", 1);  // the copy is a plain map
    EXPECT_FALSE(p.contains("z"));
    p.clear();
    EXPECT_TRUE(p.empty());
}

TEST(ProtectedDictTest, FormsAndHash) {
    ProtectedDict p{{"a", 1}, {"b", "x"}};
    EXPECT_EQ(p.repr(), "<ProtectedDict {'a': 1, 'b': 'x'}>");
    EXPECT_EQ(ProtectedDict{}.hash(), 0u);
    // Order of the pairs does not matter; content does.
    EXPECT_EQ(p.hash(), (ProtectedDict{{"b", "x"}, {"a", 1}}).hash());
    EXPECT_NE(p.hash(), (ProtectedDict{{"a", 2}, {"b", "x"}}).hash());
    // The standard hash gives the same number, so the type can be a key in unordered containers.
    EXPECT_EQ(std::hash<ProtectedDict>{}(p), p.hash());
    // A list has no hash, so a map holding one fails when its hash is asked for, not when it is
    // built.
    EXPECT_THROW((ProtectedDict{{"l", Value::List{}}}).hash(), tarvik::TypeError);
}

TEST(ValueTest, EqualityDisplayAndTruth) {
    // Numbers and booleans compare by value across types, but text never equals a number.
    EXPECT_EQ(Value(1), Value(1.0));
    EXPECT_EQ(Value(true), Value(1));
    EXPECT_NE(Value("1"), Value(1));
    EXPECT_EQ(Value(Dict{{"a", 1}, {"b", 2}}), Value(Namespace{{"b", 2}, {"a", 1}}));
    // Values that compare equal must have equal hashes, or a hashed container would miss them.
    EXPECT_EQ(Value(1.0).hash(), Value(1).hash());
    struct Case {
        Value v;
        std::string repr;
    };
    // Whole reals keep their ".0" so they can be told from integers, and text is quoted here,
    // unlike in str() below.
    const std::vector<Case> cases = {
        {Value(), "None"},      {true, "True"},     {3, "3"},         {2.0, "2.0"},
        {0.1, "0.1"},           {"it's", "\"it's\""}, {"a\nb", "'a\\nb'"}, {Value::List{1, "x"}, "[1, 'x']"},
        {Dict{{"k", Value()}}, "{'k': None}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.v.repr(), c.repr);
    EXPECT_EQ(Value("plain").str(), "plain");
    // Copies are deep.
    Value outer(Dict{{"in", Dict{{"x", 1}}}});
    Value copy = outer;
    copy.as_map().at("in").as_map().set("x", 2);
    EXPECT_EQ(outer.as_map().at("in").as_map().at("x"), Value(1));
}

TEST(DictTest, PlainOperations) {
    // A repeated key keeps its first position but takes the last value, so the keys are a, b and
    // "a" holds 3.
    Dict d{{"a", 1}, {"b", 2}, {"a", 3}};
    EXPECT_EQ(d.keys(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(d.at("a"), Value(3));
    EXPECT_EQ(d.get("zz", 9), Value(9));
    // The pair added last is taken first.
    EXPECT_EQ(d.popitem().first, "b");
    EXPECT_THROW(d.erase("b"), tarvik::KeyError);
    // A default makes a missing key harmless for pop, while erase has none and throws.
    EXPECT_EQ(d.pop("q", 0), Value(0));
    d.pop("a");
    EXPECT_THROW(d.popitem(), tarvik::KeyError);
    EXPECT_EQ(Dict::fromkeys({"x", "y"}, 0), (Dict{{"x", 0}, {"y", 0}}));
}
