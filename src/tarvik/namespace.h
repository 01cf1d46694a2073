#pragma once
// Attribute maps: insertion-ordered maps from text keys to dynamic values, whose
// entries can be read and written both by key and by member name.
//
// Member names are given as texts: get_attr / set_attr / del_attr stand for the
// dotted access of a dynamic language. Writing by member name refuses the
// type's protected names and turns a stored map into a map of the container's
// own kind; writing by key stores the value as given.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarvik {

class Dict;
class Namespace;
class ConfigNamespace;

namespace detail {

// Owns a T and copies it deeply, so that Value keeps value semantics while maps
// nest inside values. Special members are instantiated in namespace.cpp only.
template <class T>
class Box {
public:
    explicit Box(std::unique_ptr<T> p) : p_(std::move(p)) {}
    Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& o) {
        if (this != &o) p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;
    T& get() const { return *p_; }

private:
    std::unique_ptr<T> p_;
};

}  // namespace detail

// A dynamic value: none, flag, whole number, decimal number, text, list or map
// (plain map, attribute map or configuration map).
class Value {
public:
    using List = std::vector<Value>;
    enum class Kind { None, Bool, Int, Float, String, List, Dict, Namespace, ConfigNamespace };

    Value() noexcept;
    Value(std::nullptr_t) noexcept;
    Value(bool b);
    template <std::integral I>
        requires(!std::same_as<I, bool> && !std::same_as<I, char>)
    Value(I i) : Value(static_cast<std::int64_t>(i), 0) {}
    Value(double d);
    Value(const char* s);
    Value(std::string s);
    Value(std::string_view s);
    Value(List l);
    Value(const Dict& d);
    Value(Dict&& d);
    Value(const Namespace& n);
    Value(Namespace&& n);
    Value(const ConfigNamespace& n);
    Value(ConfigNamespace&& n);

    Value(const Value& o);
    Value(Value&& o) noexcept;
    Value& operator=(const Value& o);
    Value& operator=(Value&& o) noexcept;
    ~Value();

    Kind kind() const;
    // "NoneType", "bool", "int", "float", "str", "list", "dict", "Namespace", "ConfigNamespace".
    std::string_view type_name() const;

    bool is_none() const { return kind() == Kind::None; }
    bool is_bool() const { return kind() == Kind::Bool; }
    bool is_int() const { return kind() == Kind::Int; }
    bool is_float() const { return kind() == Kind::Float; }
    bool is_string() const { return kind() == Kind::String; }
    bool is_list() const { return kind() == Kind::List; }
    // Any of the three map kinds.
    bool is_map() const;
    // A plain map only.
    bool is_dict() const { return kind() == Kind::Dict; }
    // An attribute map (a configuration map is one too).
    bool is_namespace() const;
    bool is_config_namespace() const { return kind() == Kind::ConfigNamespace; }

    // Typed access; the wrong kind fails with TypeError.
    bool as_bool() const;
    std::int64_t as_int() const;  // a flag reads as 0 or 1
    double as_float() const;      // whole numbers and flags convert
    const std::string& as_string() const;
    List& as_list();
    const List& as_list() const;
    Dict& as_map();  // any map kind, seen as its plain-map base
    const Dict& as_map() const;
    Namespace& as_namespace();
    const Namespace& as_namespace() const;
    ConfigNamespace& as_config_namespace();
    const ConfigNamespace& as_config_namespace() const;

    // Truth: none, false, zero, empty texts, lists and maps are false.
    bool truthy() const;
    // The display form: texts in quotes, lists in brackets, maps in braces.
    std::string repr() const;
    // The text form: a text as it is, everything else as its display.
    std::string str() const;
    // Lists and maps cannot be hashed (TypeError).
    std::size_t hash() const;

    // Numbers compare by value across kinds (1 == 1.0 == true); maps compare by content.
    friend bool operator==(const Value& a, const Value& b);

private:
    Value(std::int64_t i, int);
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, List, detail::Box<Dict>,
                                 detail::Box<Namespace>, detail::Box<ConfigNamespace>>;
    Storage v_;
};

// The plain map: text keys in insertion order, with the usual map operations
// under their familiar names (get, items, keys, pop, popitem, setdefault, update,
// values, clear, copy, fromkeys). Maps are small; lookups are linear.
class Dict {
public:
    using Item = std::pair<std::string, Value>;
    using Items = std::vector<Item>;
    using iterator = Items::iterator;
    using const_iterator = Items::const_iterator;

    Dict() = default;
    // A later repeat of a key replaces the earlier value in its place.
    Dict(std::initializer_list<Item> items);
    explicit Dict(Items items);
    virtual ~Dict() = default;
    Dict(const Dict&) = default;
    Dict(Dict&&) noexcept = default;
    Dict& operator=(const Dict&) = default;
    Dict& operator=(Dict&&) noexcept = default;

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    iterator begin() { return items_.begin(); }
    iterator end() { return items_.end(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

    // The plain membership test: is the key held?
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    Value* find(std::string_view key);
    const Value* find(std::string_view key) const;
    // Checked reading; a missing key fails with KeyError.
    Value& at(std::string_view key);
    const Value& at(std::string_view key) const;
    // Item access that inserts none for a missing key, as C++ maps do.
    Value& operator[](std::string_view key);
    // Item assignment: the value is stored as given.
    void set(std::string key, Value v);
    // Removes the key; KeyError when it is missing.
    void erase(std::string_view key);

    Value get(std::string_view key, Value default_value = {}) const;
    std::vector<std::string> keys() const;
    Value::List values() const;
    const Items& items() const { return items_; }
    Value pop(std::string_view key);
    Value pop(std::string_view key, Value default_value);
    Item popitem();  // the last pair; KeyError when empty
    Value& setdefault(std::string_view key, Value default_value = {});
    void update(const Dict& other);
    void update(std::initializer_list<Item> items);
    void clear() { items_.clear(); }
    // A plain map with the same pairs, whatever the kind of this one.
    Dict copy() const { return Dict(items_); }
    static Dict fromkeys(const std::vector<std::string>& keys, Value value = {});

    // {'key': value, ...}
    std::string repr() const;

    // Same keys with equal values, in any order.
    friend bool operator==(const Dict& a, const Dict& b);

protected:
    Items items_;
};

// The map of the attribute containers.
class Namespace : public Dict {
public:
    Namespace() = default;
    // Named entries, each stored by the member-name rule.
    Namespace(std::initializer_list<Item> named);
    // A map (its pairs) or a list of [key, value] pairs, then named entries.
    explicit Namespace(const Value& positional, std::initializer_list<Item> named = {});
    explicit Namespace(const Dict& map);
    // A call with any number of positional arguments, as a dynamic caller makes it.
    static Namespace from_args(const std::vector<Value>& positional, const Items& named = {});

    // Member-name access. Reading the name of one of the type's own operations
    // fails, since an operation is no stored value; otherwise the stored value,
    // else AttributeError carrying the name.
    Value& get_attr(std::string_view name);
    const Value& get_attr(std::string_view name) const;
    void set_attr(const std::string& name, Value v);
    void del_attr(std::string_view name);

    // True when the key is held or names one of the type's own operations.
    bool contains(std::string_view key) const;
    // A plain map; attribute-map values at any depth become plain maps.
    Dict to_dict() const;
    // The key outline with `sep` per level.
    std::string tree_view(std::string_view sep = "    ") const;
    // The values in order.
    Value::List operator()() const { return values(); }

    std::string str() const;
    std::string repr() const;

    // The names that member-name writes refuse (the nine extension-group names included).
    static const std::vector<std::string>& protected_names();
    // The names of the type's own operations.
    static const std::vector<std::string>& member_names();

protected:
    struct NoInit {};
    explicit Namespace(NoInit) {}
    // Stores each pair by the member-name rule of the most derived kind.
    void assign(const Items& pairs);
    void assign_from(const Value& positional);
    virtual bool is_protected(std::string_view name) const;
    virtual bool is_member(std::string_view name) const;
    virtual Value own_kind(const Dict& map) const;
    virtual const Value* lookup_attr(std::string_view name) const;
    virtual std::string_view kind_name() const { return "Namespace"; }
    void store_attr(const std::string& name, Value v);
};

// An attribute map for configuration values: its own protected names, reading
// by member name falls back to the lower-case name, and typed readers.
class ConfigNamespace : public Namespace {
public:
    ConfigNamespace() : Namespace(NoInit{}) {}
    ConfigNamespace(std::initializer_list<Item> named);
    explicit ConfigNamespace(const Value& positional, std::initializer_list<Item> named = {});
    explicit ConfigNamespace(const Dict& map);
    ConfigNamespace(const ConfigNamespace&) = default;
    ConfigNamespace(ConfigNamespace&&) noexcept = default;
    ConfigNamespace& operator=(const ConfigNamespace&) = default;
    ConfigNamespace& operator=(ConfigNamespace&&) noexcept = default;
    static ConfigNamespace from_args(const std::vector<Value>& positional, const Items& named = {});

    // A missing key gives the default when one is given, else AttributeError.
    // (The trailing underscore only avoids the C++ keywords.)
    bool bool_(std::string_view item, std::optional<bool> default_value = {}) const;
    std::int64_t int_(std::string_view item, std::optional<std::int64_t> default_value = {}) const;
    double float_(std::string_view item, std::optional<double> default_value = {}) const;
    Value::List list(std::string_view item, std::optional<Value::List> default_value = {},
                     std::string_view spliter = ",", bool strip = true,
                     const std::function<Value(const std::string&)>& mod = nullptr) const;
    bool getboolean(std::string_view item, std::optional<bool> default_value = {}) const {
        return bool_(item, default_value);
    }
    std::int64_t getint(std::string_view item, std::optional<std::int64_t> default_value = {}) const {
        return int_(item, default_value);
    }
    double getfloat(std::string_view item, std::optional<double> default_value = {}) const {
        return float_(item, default_value);
    }

    std::string repr() const;

    static const std::vector<std::string>& protected_names();
    static const std::vector<std::string>& member_names();

protected:
    bool is_protected(std::string_view name) const override;
    bool is_member(std::string_view name) const override;
    Value own_kind(const Dict& map) const override;
    const Value* lookup_attr(std::string_view name) const override;
    std::string_view kind_name() const override { return "ConfigNamespace"; }

private:
    // The value for a typed reader: as written, then lower case; nullptr when missing.
    const Value* config_value(std::string_view item) const;
};

using ns = Namespace;
using cns = ConfigNamespace;

// A plain map that refuses item and member assignment. Removal, update, pop,
// clear and setdefault work as for a plain map; the stored values themselves
// are not protected (a stored map stays changeable through at()).
class ProtectedDict : public Dict {
public:
    ProtectedDict() = default;
    ProtectedDict(std::initializer_list<Item> items) : Dict(items) {}
    explicit ProtectedDict(const Dict& map) : Dict(map) {}

    [[noreturn]] void set(const std::string& key, const Value& v);
    [[noreturn]] void set_attr(const std::string& name, const Value& v);
    // Reading only: a missing key fails with KeyError instead of being inserted.
    const Value& operator[](std::string_view key) const { return at(key); }

    std::string repr() const;
    // Exclusive-or of the hashes of all pairs; 0 when empty. A list or map value fails (TypeError).
    std::size_t hash() const;
};

// The outline of a map: one line per key, depth first, `sep` repeated `level`
// times before each key; a map value is outlined below its key one level deeper.
std::string tree_view(const Dict& dictionary, int level = 0, std::string_view sep = "|  ");

}  // namespace tarvik

template <>
struct std::hash<tarvik::ProtectedDict> {
    std::size_t operator()(const tarvik::ProtectedDict& d) const { return d.hash(); }
};
