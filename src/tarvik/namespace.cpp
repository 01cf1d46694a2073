/*
 * Implements a dynamically typed value, the insertion-ordered maps built from it, and
 * configuration getters that convert stored text on request. A Value holds a scalar, a text, a
 * list or a boxed map, and maps hold Values, so copying, printing and comparing recurse through
 * both. Namespace constructors and set_attr store through store_attr, which checks the name,
 * converts nested maps and then calls Dict::set, while get_attr reads through lookup_attr.
 * ConfigNamespace reuses those paths with its own name lists, nested kind and lookup. Failures
 * surface as exceptions named after the Python ones.
 */
#include "tarvik/namespace.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "tarvik/errors.h"
#include "tarvik/shared_variables.h"
#include "tarvik/string_manipulation_text.h"
#include "tarvik/utf8.h"

namespace tarvik {

using detail::text_repr;

namespace {

template <class T, class U>
detail::Box<T> box(U&& v) {
    return detail::Box<T>(std::make_unique<T>(std::forward<U>(v)));
}

// The shifted seed terms make the result depend on argument order, so mixing a key into a value
// differs from mixing the value into the key.
std::size_t mix(std::size_t seed, std::size_t v) {
    return seed ^ (v + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

bool contains_name(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Built on the first call and shared afterwards. Both member_names() functions copy this list
// before adding their own entries, so a name added here becomes reserved in both namespace kinds.
const std::vector<std::string>& plain_map_operations() {
    static const std::vector<std::string> names = {"clear", "copy",       "fromkeys", "get",    "items", "keys",
                                                   "pop",   "popitem",    "setdefault", "update", "values"};
    return names;
}

[[noreturn]] void missing_attribute(std::string_view name) { throw AttributeError(std::string(name)); }

[[noreturn]] void protected_name(std::string_view name) {
    throw AttributeError(fmt::format("Key name '{}' is protected", name));
}

}  // namespace

// ---------------------------------------------------------------- Value

Value::Value() noexcept = default;
Value::Value(std::nullptr_t) noexcept {}
Value::Value(bool b) : v_(b) {}
// The unnamed second parameter is not read; only i is stored.
Value::Value(std::int64_t i, int) : v_(i) {}
Value::Value(double d) : v_(d) {}
// Without this overload a string literal would become a bool, because the built-in pointer-to-bool
// conversion is preferred over building a std::string. The pointer must not be null.
Value::Value(const char* s) : v_(std::string(s)) {}
Value::Value(std::string s) : v_(std::move(s)) {}
Value::Value(std::string_view s) : v_(std::string(s)) {}
Value::Value(List l) : v_(std::move(l)) {}
Value::Value(const Dict& d) : v_(box<Dict>(d)) {}
Value::Value(Dict&& d) : v_(box<Dict>(std::move(d))) {}
Value::Value(const Namespace& n) : v_(box<Namespace>(n)) {}
Value::Value(Namespace&& n) : v_(box<Namespace>(std::move(n))) {}
Value::Value(const ConfigNamespace& n) : v_(box<ConfigNamespace>(n)) {}
Value::Value(ConfigNamespace&& n) : v_(box<ConfigNamespace>(std::move(n))) {}
Value::Value(const Value& o) = default;
// A moved-from std::variant keeps its old alternative with emptied content. Resetting the source
// to monostate makes a moved-from Value report Kind::None instead.
Value::Value(Value&& o) noexcept : v_(std::move(o.v_)) { o.v_ = std::monostate{}; }
Value& Value::operator=(const Value& o) {
    if (this != &o) {
        Value copy(o);  // o may live inside this value
        v_ = std::move(copy.v_);
    }
    return *this;
}
Value& Value::operator=(Value&& o) noexcept {
    if (this != &o) {
        // The source may be an element of a list or map held by this value. Its storage is taken
        // out and reset before v_ is assigned, since that assignment destroys the old content and
        // the source along with it.
        Storage tmp = std::move(o.v_);
        o.v_ = std::monostate{};
        v_ = std::move(tmp);
    }
    return *this;
}
Value::~Value() = default;

// Relies on the enumerators of Kind standing in the same order as the alternatives of Storage.
// Reordering one without the other makes every kind test answer wrongly.
Value::Kind Value::kind() const { return static_cast<Kind>(v_.index()); }

std::string_view Value::type_name() const {
    switch (kind()) {
        case Kind::None: return "NoneType";
        case Kind::Bool: return "bool";
        case Kind::Int: return "int";
        case Kind::Float: return "float";
        case Kind::String: return "str";
        case Kind::List: return "list";
        case Kind::Dict: return "dict";
        case Kind::Namespace: return "Namespace";
        case Kind::ConfigNamespace: return "ConfigNamespace";
    }
    return "object";
}

bool Value::is_map() const {
    auto k = kind();
    return k == Kind::Dict || k == Kind::Namespace || k == Kind::ConfigNamespace;
}

bool Value::is_namespace() const {
    auto k = kind();
    return k == Kind::Namespace || k == Kind::ConfigNamespace;
}

namespace {
[[noreturn]] void wrong_kind(const Value& v, std::string_view wanted) {
    throw TypeError(fmt::format("expected {}, got {}", wanted, v.type_name()));
}
}  // namespace

// Accepts a real bool only. The numeric accessors below widen instead: as_int() also takes a bool,
// and as_float() takes a bool or an int, but no accessor narrows, so as_int() on 2.0 throws
// TypeError.
bool Value::as_bool() const {
    if (auto* b = std::get_if<bool>(&v_)) return *b;
    wrong_kind(*this, "bool");
}

std::int64_t Value::as_int() const {
    if (auto* i = std::get_if<std::int64_t>(&v_)) return *i;
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1 : 0;
    wrong_kind(*this, "int");
}

double Value::as_float() const {
    if (auto* d = std::get_if<double>(&v_)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<double>(*i);
    if (auto* b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
    wrong_kind(*this, "float");
}

const std::string& Value::as_string() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    wrong_kind(*this, "str");
}

Value::List& Value::as_list() {
    if (auto* l = std::get_if<List>(&v_)) return *l;
    wrong_kind(*this, "list");
}
// The non-const overload only looks up the alternative and changes nothing, so the const one can
// borrow it through const_cast. The other const accessors follow the same pattern.
const Value::List& Value::as_list() const { return const_cast<Value*>(this)->as_list(); }

// All three map kinds come back as their common Dict base, so callers can read entries without
// knowing the kind. The reference points into this value and dies when the value is reassigned.
Dict& Value::as_map() {
    if (auto* d = std::get_if<detail::Box<Dict>>(&v_)) return d->get();
    if (auto* n = std::get_if<detail::Box<Namespace>>(&v_)) return n->get();
    if (auto* c = std::get_if<detail::Box<ConfigNamespace>>(&v_)) return c->get();
    wrong_kind(*this, "dict");
}
const Dict& Value::as_map() const { return const_cast<Value*>(this)->as_map(); }

Namespace& Value::as_namespace() {
    if (auto* n = std::get_if<detail::Box<Namespace>>(&v_)) return n->get();
    if (auto* c = std::get_if<detail::Box<ConfigNamespace>>(&v_)) return c->get();
    wrong_kind(*this, "Namespace");
}
const Namespace& Value::as_namespace() const { return const_cast<Value*>(this)->as_namespace(); }

ConfigNamespace& Value::as_config_namespace() {
    if (auto* c = std::get_if<detail::Box<ConfigNamespace>>(&v_)) return c->get();
    wrong_kind(*this, "ConfigNamespace");
}
const ConfigNamespace& Value::as_config_namespace() const {
    return const_cast<Value*>(this)->as_config_namespace();
}

// Empty containers, empty text, zero and None are false. NaN is true because it compares unequal
// to 0.0, and the text "0" is true because only its length counts.
bool Value::truthy() const {
    switch (kind()) {
        case Kind::None: return false;
        case Kind::Bool: return std::get<bool>(v_);
        case Kind::Int: return std::get<std::int64_t>(v_) != 0;
        case Kind::Float: return std::get<double>(v_) != 0.0;
        case Kind::String: return !std::get<std::string>(v_).empty();
        case Kind::List: return !std::get<List>(v_).empty();
        default: return !as_map().empty();
    }
}

std::string Value::repr() const {
    switch (kind()) {
        case Kind::None: return "None";
        case Kind::Bool: return std::get<bool>(v_) ? "True" : "False";
        case Kind::Int: return std::to_string(std::get<std::int64_t>(v_));
        case Kind::Float: return detail::float_repr(std::get<double>(v_));
        case Kind::String: return text_repr(std::get<std::string>(v_));
        case Kind::List: {
            std::string out = "[";
            const auto& l = std::get<List>(v_);
            for (std::size_t i = 0; i < l.size(); ++i) {
                if (i) out += ", ";
                // Elements are rendered with repr(), not str(), so texts inside a list are quoted
                // even when the list itself is printed through str().
                out += l[i].repr();
            }
            return out + "]";
        }
        case Kind::Dict: return std::get<detail::Box<Dict>>(v_).get().repr();
        case Kind::Namespace: return std::get<detail::Box<Namespace>>(v_).get().repr();
        case Kind::ConfigNamespace: return std::get<detail::Box<ConfigNamespace>>(v_).get().repr();
    }
    return {};
}

// Differs from repr() for two cases: a text is returned without quotes, and a namespace prints as
// its plain dict form without the surrounding tag.
std::string Value::str() const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    if (kind() == Kind::Namespace || kind() == Kind::ConfigNamespace) return as_namespace().str();
    return repr();
}

// Bools hash as the integers 0 and 1, in line with operator==, which treats true and 1 as equal.
// Lists and maps throw TypeError, so hashing a container fails as soon as it reaches one.
std::size_t Value::hash() const {
    switch (kind()) {
        case Kind::None: return 0x6e6f6e65ULL;
        case Kind::Bool: return std::hash<std::int64_t>{}(std::get<bool>(v_) ? 1 : 0);
        case Kind::Int: return std::hash<std::int64_t>{}(std::get<std::int64_t>(v_));
        case Kind::Float: {
            // Equal numbers hash alike whatever their kind.
            double d = std::get<double>(v_);
            // Whole floats take the integer route, so 3.0 hashes like 3. The magnitude bound keeps
            // the cast within the range of int64_t and also turns away infinities, which pass the
            // trunc test; NaN fails that test because it never equals itself.
            if (std::trunc(d) == d && std::fabs(d) < 9.2e18) return std::hash<std::int64_t>{}(static_cast<std::int64_t>(d));
            return std::hash<double>{}(d);
        }
        case Kind::String: return std::hash<std::string>{}(std::get<std::string>(v_));
        default: throw TypeError(fmt::format("unhashable type: '{}'", type_name()));
    }
}

bool operator==(const Value& a, const Value& b) {
    using K = Value::Kind;
    auto numeric = [](K k) { return k == K::Bool || k == K::Int || k == K::Float; };
    const K ka = a.kind(), kb = b.kind();
    // Numbers are compared across kinds before the kinds themselves are, so true, 1 and 1.0 are
    // equal to each other, while the text "1" equals none of them.
    if (numeric(ka) && numeric(kb)) {
        if (ka == K::Float || kb == K::Float) return a.as_float() == b.as_float();
        return a.as_int() == b.as_int();
    }
    // Maps compare by content whatever their kind: a Dict and a Namespace with the same entries
    // are equal. This has to come before the ka != kb test, which would reject them.
    if (a.is_map() && b.is_map()) return a.as_map() == b.as_map();
    if (ka != kb) return false;
    switch (ka) {
        case K::None: return true;
        case K::String: return a.as_string() == b.as_string();
        case K::List: return a.as_list() == b.as_list();
        default: return false;
    }
}

// ---------------------------------------------------------------- Dict

Dict::Dict(std::initializer_list<Item> items) {
    // Going through set() settles duplicate keys: the last value wins but the first position
    // stays. The pairs a=1, b=2, a=3 give a=3, b=2.
    for (const auto& [k, v] : items) set(k, v);
}

Dict::Dict(Items items) {
    for (auto& [k, v] : items) set(std::move(k), std::move(v));
}

// A linear scan, since items_ is kept in insertion order and has no index. The returned pointer
// refers into items_, so do not hold it across a call that adds or erases keys.
Value* Dict::find(std::string_view key) {
    for (auto& [k, v] : items_)
        if (k == key) return &v;
    return nullptr;
}

const Value* Dict::find(std::string_view key) const { return const_cast<Dict*>(this)->find(key); }

Value& Dict::at(std::string_view key) {
    if (Value* v = find(key)) return *v;
    throw KeyError(text_repr(key));
}

const Value& Dict::at(std::string_view key) const { return const_cast<Dict*>(this)->at(key); }

// A missing key is inserted with a None value, so even a read through this operator can grow the
// map. Use find(), get() or at() to look without inserting.
Value& Dict::operator[](std::string_view key) {
    if (Value* v = find(key)) return *v;
    items_.emplace_back(std::string(key), Value());
    return items_.back().second;
}

// Overwriting keeps the key at its original position; only a new key goes to the end. Taking v by
// value means it stays intact even if the caller passed an entry of this same map and the append
// moves the storage.
void Dict::set(std::string key, Value v) {
    if (Value* existing = find(key)) *existing = std::move(v);
    else items_.emplace_back(std::move(key), std::move(v));
}

void Dict::erase(std::string_view key) {
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.first == key; });
    if (it == items_.end()) throw KeyError(text_repr(key));
    items_.erase(it);
}

Value Dict::get(std::string_view key, Value default_value) const {
    if (const Value* v = find(key)) return *v;
    return default_value;
}

std::vector<std::string> Dict::keys() const {
    std::vector<std::string> out;
    out.reserve(items_.size());
    for (const auto& [k, v] : items_) out.push_back(k);
    return out;
}

Value::List Dict::values() const {
    Value::List out;
    out.reserve(items_.size());
    for (const auto& [k, v] : items_) out.push_back(v);
    return out;
}

Value Dict::pop(std::string_view key) {
    // The value is copied out first because erase() destroys the stored one.
    Value v = at(key);
    erase(key);
    return v;
}

Value Dict::pop(std::string_view key, Value default_value) {
    // Presence decides, not content: a key stored with None returns that None and is removed, and
    // the default is used only when the key is absent.
    if (!find(key)) return default_value;
    return pop(key);
}

// Removes the entry at the end, which is the key added last. Overwriting an older key does not
// move it there.
Dict::Item Dict::popitem() {
    if (items_.empty()) throw KeyError("'popitem(): dictionary is empty'");
    Item last = std::move(items_.back());
    items_.pop_back();
    return last;
}

Value& Dict::setdefault(std::string_view key, Value default_value) {
    if (Value* v = find(key)) return *v;
    items_.emplace_back(std::string(key), std::move(default_value));
    return items_.back().second;
}

void Dict::update(const Dict& other) {
    // Updating a map with itself changes nothing, and returning early avoids writing to items_
    // while iterating over it.
    if (&other == this) return;
    for (const auto& [k, v] : other.items_) set(k, v);
}

void Dict::update(std::initializer_list<Item> items) {
    for (const auto& [k, v] : items) set(k, v);
}

Dict Dict::fromkeys(const std::vector<std::string>& keys, Value value) {
    Dict d;
    // Each key receives its own copy of the value, so later changes to one entry do not show in
    // the others. Repeated names collapse into one key.
    for (const auto& k : keys) d.set(k, value);
    return d;
}

std::string Dict::repr() const {
    std::string out = "{";
    bool first = true;
    for (const auto& [k, v] : items_) {
        if (!first) out += ", ";
        first = false;
        out += text_repr(k);
        out += ": ";
        out += v.repr();
    }
    return out + "}";
}

// Order is ignored. Keys are unique within a map, so with equal sizes it is enough that every key
// of a is found in b with an equal value.
bool operator==(const Dict& a, const Dict& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [k, v] : a.items_) {
        const Value* other = b.find(k);
        if (!other || !(*other == v)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- Namespace

const std::vector<std::string>& Namespace::member_names() {
    static const std::vector<std::string> names = [] {
        auto n = plain_map_operations();
        n.push_back("to_dict");
        n.push_back("tree_view");
        return n;
    }();
    return names;
}

const std::vector<std::string>& Namespace::protected_names() {
    // The extension-group names are protected from the moment the library is
    // there, which for a linked library is from the start.
    static const std::vector<std::string> names = [] {
        auto n = member_names();
        // These names are refused for storing and deleting but are not members, so get_attr()
        // looks them up like ordinary names instead of reporting an operation.
        for (auto g : extension_group_names) n.emplace_back(g);
        return n;
    }();
    return names;
}

Namespace::Namespace(std::initializer_list<Item> named) { assign(Items(named)); }

Namespace::Namespace(const Value& positional, std::initializer_list<Item> named) {
    // The positional argument goes in first so that named items override it: a positional a=1 with
    // a named a=2 leaves a=2.
    assign_from(positional);
    assign(Items(named));
}

Namespace::Namespace(const Dict& map) { assign(map.items()); }

Namespace Namespace::from_args(const std::vector<Value>& positional, const Items& named) {
    if (positional.size() > 1)
        throw TypeError(fmt::format("Namespace expected at most 1 argument, got {}", positional.size()));
    Namespace n;
    if (!positional.empty()) n.assign_from(positional.front());
    n.assign(named);
    return n;
}

// Takes a map, or a list whose elements are two-element lists with a text first, such as [["a",
// 1], ["b", 2]]. A text gets an error message of its own.
void Namespace::assign_from(const Value& positional) {
    if (positional.is_map()) {
        assign(positional.as_map().items());
        return;
    }
    if (positional.is_string()) throw ValueError("Cannot extrapolate Namespace from string");
    if (!positional.is_list()) throw ValueError("First argument must be mapping or iterable");
    // Pairs are collected before anything is stored, so a malformed element near the end of the
    // list throws without leaving the earlier ones behind.
    Items pairs;
    const auto& list = positional.as_list();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Value& e = list[i];
        if (!e.is_list() || e.as_list().size() != 2)
            throw ValueError(fmt::format("sequence element #{} is not a key-value pair", i));
        const Value& key = e.as_list()[0];
        if (!key.is_string()) throw TypeError(fmt::format("sequence element #{} has a key that is not a text", i));
        pairs.emplace_back(key.as_string(), e.as_list()[1]);
    }
    assign(pairs);
}

void Namespace::assign(const Items& pairs) {
    for (const auto& [k, v] : pairs) store_attr(k, v);
}

bool Namespace::is_protected(std::string_view name) const { return contains_name(protected_names(), name); }
bool Namespace::is_member(std::string_view name) const { return contains_name(member_names(), name); }
// Building the namespace stores every entry through store_attr(), which calls own_kind() again for
// nested maps, so a whole tree is converted. A protected name at any depth of that tree makes the
// conversion throw.
Value Namespace::own_kind(const Dict& map) const { return Value(Namespace(map)); }
const Value* Namespace::lookup_attr(std::string_view name) const { return find(name); }

void Namespace::store_attr(const std::string& name, Value v) {
    if (is_protected(name)) protected_name(name);
    // Any map is rebuilt as the container's own kind, even one that is already a namespace, so a
    // ConfigNamespace placed in a Namespace becomes a Namespace. Lists are not searched, so maps
    // inside them keep their kind.
    if (v.is_map()) v = own_kind(v.as_map());
    Dict::set(name, std::move(v));
}

void Namespace::set_attr(const std::string& name, Value v) { store_attr(name, std::move(v)); }

const Value& Namespace::get_attr(std::string_view name) const {
    // Operation names are tested before the lookup, so asking for "keys" explains that it is an
    // operation instead of reporting a missing attribute.
    if (is_member(name))
        throw AttributeError(fmt::format("'{}' is an operation of {}, not a stored value", name, kind_name()));
    if (const Value* v = lookup_attr(name)) return *v;
    missing_attribute(name);
}

// Assigning through the returned reference does not pass store_attr(), so a map written that way
// keeps its kind. Use set_attr() when nested maps should be converted.
Value& Namespace::get_attr(std::string_view name) {
    return const_cast<Value&>(static_cast<const Namespace*>(this)->get_attr(name));
}

void Namespace::del_attr(std::string_view name) {
    if (is_protected(name)) protected_name(name);
    // The name must match exactly. The lower-case fallback that ConfigNamespace applies when
    // reading plays no part in deletion.
    if (!find(name)) missing_attribute(name);
    Dict::erase(name);
}

// Operation names count as present, so contains("keys") is true even for an empty namespace. Call
// find() to ask about stored entries alone.
bool Namespace::contains(std::string_view key) const { return find(key) != nullptr || is_member(key); }

// Nested namespaces become plain dicts recursively. Other values are copied unchanged, so a
// namespace inside a list is still a namespace in the result.
Dict Namespace::to_dict() const {
    Dict out;
    for (const auto& [k, v] : items_) {
        if (v.is_namespace()) out.set(k, v.as_namespace().to_dict());
        else out.set(k, v);
    }
    return out;
}

// The qualified name is needed because the member tree_view() hides the free function of the same
// name.
std::string Namespace::tree_view(std::string_view sep) const { return tarvik::tree_view(to_dict(), 0, sep); }

std::string Namespace::str() const { return to_dict().repr(); }
std::string Namespace::repr() const { return fmt::format("<Namespace: {}>", str()); }

// ---------------------------------------------------------------- ConfigNamespace

const std::vector<std::string>& ConfigNamespace::member_names() {
    // The getter names are reserved as "bool", "int" and so on, without the trailing underscore of
    // the C++ methods. Extension-group names are not added, so this kind can hold keys that
    // Namespace refuses, and converting such a map to a Namespace throws.
    static const std::vector<std::string> names = [] {
        auto n = plain_map_operations();
        for (const char* extra :
             {"to_dict", "tree_view", "bool", "int", "float", "list", "getboolean", "getfloat", "getint"})
            n.emplace_back(extra);
        return n;
    }();
    return names;
}

const std::vector<std::string>& ConfigNamespace::protected_names() { return member_names(); }

// The pairs are stored in this body, not by the base constructor, because virtual calls made while
// a base is being constructed reach the base's own versions. Nested maps would then become
// Namespace and the wrong name list would apply.
ConfigNamespace::ConfigNamespace(std::initializer_list<Item> named) : Namespace(NoInit{}) { assign(Items(named)); }

ConfigNamespace::ConfigNamespace(const Value& positional, std::initializer_list<Item> named) : Namespace(NoInit{}) {
    assign_from(positional);
    assign(Items(named));
}

ConfigNamespace::ConfigNamespace(const Dict& map) : Namespace(NoInit{}) { assign(map.items()); }

ConfigNamespace ConfigNamespace::from_args(const std::vector<Value>& positional, const Items& named) {
    if (positional.size() > 1)
        throw TypeError(fmt::format("Namespace expected at most 1 argument, got {}", positional.size()));
    ConfigNamespace n;
    if (!positional.empty()) n.assign_from(positional.front());
    n.assign(named);
    return n;
}

bool ConfigNamespace::is_protected(std::string_view name) const { return contains_name(protected_names(), name); }
bool ConfigNamespace::is_member(std::string_view name) const { return contains_name(member_names(), name); }
Value ConfigNamespace::own_kind(const Dict& map) const { return Value(ConfigNamespace(map)); }

const Value* ConfigNamespace::lookup_attr(std::string_view name) const { return config_value(name); }

// The exact spelling is tried first, then the lower-case one. Asking for "PORT" finds a stored
// "PORT", otherwise "port"; asking for "port" does not find a stored "Port".
const Value* ConfigNamespace::config_value(std::string_view item) const {
    // Configuration keys are stored in lower case.
    if (const Value* v = find(item)) return v;
    return find(utf8::lower(item));
}

namespace {

template <class T>
T missing_or_default(std::string_view item, const std::optional<T>& default_value) {
    // The default replaces only an absent item. A stored value that cannot be converted still
    // throws in the getter, even when a default was given.
    if (default_value) return *default_value;
    missing_attribute(item);
}

// Rebuilds the number as plain digits because std::from_chars accepts neither a leading plus nor
// underscores. "+1_000" becomes "1000" and yields 1000, while "_1", "1_" and "1__0" are rejected.
std::int64_t parse_int(const std::string& text) {
    std::string_view t = text::strip(text);
    std::string digits;
    bool ok = !t.empty();
    std::size_t i = 0;
    if (ok && (t[0] == '+' || t[0] == '-')) {
        if (t[0] == '-') digits += '-';
        ++i;
    }
    bool last_digit = false;
    for (; ok && i < t.size(); ++i) {
        char c = t[i];
        if (c >= '0' && c <= '9') {
            digits += c;
            last_digit = true;
        } else if (c == '_' && last_digit && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '9') {
            last_digit = false;  // one underscore between digits groups them
        } else {
            ok = false;
        }
    }
    std::int64_t out = 0;
    // Requiring last_digit also rejects a lone sign, which passes the loop without producing a
    // digit.
    if (ok && last_digit) {
        // The minus sign is part of the converted text, so the lowest value, -9223372036854775808,
        // fits although its magnitude alone is out of range.
        auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
        if (ec == std::errc() && p == digits.data() + digits.size()) return out;
        if (ec == std::errc::result_out_of_range)
            throw ValueError(fmt::format("int too large to convert: {}", text_repr(text)));
    }
    throw ValueError(fmt::format("invalid literal for int() with base 10: {}", text_repr(text)));
}

// Accepts fixed and scientific notation plus the infinity and NaN words in either case. Unlike
// parse_int(), it does not allow underscores between digits.
double parse_float(const std::string& text) {
    std::string_view t = text::strip(text);
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    std::string lowered = text::lower_ascii(t);
    if (lowered == "inf" || lowered == "infinity" || lowered == "-inf" || lowered == "-infinity" ||
        lowered == "nan" || lowered == "-nan") {
        double v = lowered.find("nan") != std::string::npos ? std::numeric_limits<double>::quiet_NaN()
                                                              : std::numeric_limits<double>::infinity();
        return lowered.front() == '-' ? -v : v;
    }
    double out = 0;
    if (!t.empty()) {
        auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), out, std::chars_format::general);
        // The whole text must be consumed: "1.5x" stops at the x and fails. A number outside the
        // range of double, such as "1e400", ends in the same error.
        if (ec == std::errc() && p == t.data() + t.size()) return out;
    }
    throw ValueError(fmt::format("could not convert string to float: {}", text_repr(text)));
}

}  // namespace

bool ConfigNamespace::bool_(std::string_view item, std::optional<bool> default_value) const {
    const Value* v = config_value(item);
    if (!v) return missing_or_default(item, default_value);
    if (v->is_bool() || v->is_int()) return v->truthy();
    if (v->is_string()) {
        // Only these words turn a non-empty text into false, so "No" and "0" are false although
        // truthy() alone would call them true. Other texts fall through to truthy(), where empty
        // text is false.
        const std::string l = text::lower_ascii(v->as_string());
        if (l == "n" || l == "no" || l == "false" || l == "f" || l == "0") return false;
    }
    return v->truthy();
}

std::int64_t ConfigNamespace::int_(std::string_view item, std::optional<std::int64_t> default_value) const {
    const Value* v = config_value(item);
    if (!v) return missing_or_default(item, default_value);
    switch (v->kind()) {
        case Value::Kind::Bool:
        case Value::Kind::Int: return v->as_int();
        case Value::Kind::Float: {
            double d = v->as_float();
            // NaN and infinities have no integer counterpart and are refused before the cast.
            // Finite values lose their fraction toward zero, so -2.7 gives -2; the text "2.7" is
            // not accepted, because parse_int() stops at the dot.
            if (!std::isfinite(d)) throw ValueError(fmt::format("cannot convert float {} to integer", v->repr()));
            return static_cast<std::int64_t>(std::trunc(d));
        }
        case Value::Kind::String: return parse_int(v->as_string());
        default: throw ValueError(fmt::format("cannot convert {} to int", v->type_name()));
    }
}

double ConfigNamespace::float_(std::string_view item, std::optional<double> default_value) const {
    const Value* v = config_value(item);
    if (!v) return missing_or_default(item, default_value);
    switch (v->kind()) {
        case Value::Kind::Bool:
        case Value::Kind::Int:
        case Value::Kind::Float: return v->as_float();
        case Value::Kind::String: return parse_float(v->as_string());
        default: throw ValueError(fmt::format("cannot convert {} to float", v->type_name()));
    }
}

Value::List ConfigNamespace::list(std::string_view item, std::optional<Value::List> default_value,
                                  std::string_view spliter, bool strip,
                                  const std::function<Value(const std::string&)>& mod) const {
    const Value* v = config_value(item);
    if (!v) return missing_or_default(item, default_value);
    if (!v->is_string()) throw TypeError(fmt::format("'{}' is not a text, cannot split it", item));
    // An empty separator would be found at position 0 every time and remove nothing, so the loop
    // below would never end.
    if (spliter.empty()) throw ValueError("empty separator");
    std::string_view text = v->as_string();
    if (strip) {
        while (!text.empty() && text.front() == '[') text.remove_prefix(1);
        while (!text.empty() && text.back() == ']') text.remove_suffix(1);
    }
    Value::List out;
    // Produces at least one piece: an empty text gives a single empty entry, and "a,,b" split at a
    // comma gives three with an empty middle. With strip set, "[a, b]" gives "a" and "b".
    for (;;) {
        auto pos = text.find(spliter);
        std::string_view piece = text.substr(0, pos);
        // The local variable named text does not get in the way here, since name lookup before ::
        // ignores variables and finds the namespace.
        std::string p(strip ? text::strip(piece) : piece);
        out.push_back(mod ? mod(p) : Value(std::move(p)));
        if (pos == std::string_view::npos) break;
        text.remove_prefix(pos + spliter.size());
    }
    return out;
}

std::string ConfigNamespace::repr() const { return fmt::format("<ConfigNamespace: {}>", str()); }

// ---------------------------------------------------------------- ProtectedDict

void ProtectedDict::set(const std::string&, const Value&) {
    // Throws whatever the arguments are, so even setting a key to the value it already has fails.
    throw AttributeError("This is a protected dict, cannot change anything");
}

void ProtectedDict::set_attr(const std::string&, const Value&) {
    throw AttributeError("This is a protected dict, cannot change anything");
}

std::string ProtectedDict::repr() const { return fmt::format("<ProtectedDict {}>", Dict::repr()); }

std::size_t ProtectedDict::hash() const {
    std::size_t h = 0;
    // XOR makes the result independent of entry order, matching Dict equality. Mixing key and
    // value first keeps an entry whose key and value hash alike from cancelling to zero. A list or
    // map among the values makes v.hash() throw TypeError.
    for (const auto& [k, v] : items_) h ^= mix(std::hash<std::string>{}(k), v.hash());
    return h;
}

// ---------------------------------------------------------------- outline

std::string tree_view(const Dict& dictionary, int level, std::string_view sep) {
    // Walks depth first and prints keys only, one per line, each preceded by sep once per level.
    // With sep "--", a map {a: {b: 1}, c: 2} gives the lines "a", "--b" and "c". Maps inside lists
    // are not opened.
    std::string out;
    for (const auto& [k, v] : dictionary) {
        for (int i = 0; i < level; ++i) out += sep;
        out += k;
        out += '\n';
        if (v.is_map()) out += tree_view(v.as_map(), level + 1, sep);
    }
    return out;
}

}  // namespace tarvik
