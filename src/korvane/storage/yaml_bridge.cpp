#include "korvane/storage/yaml_bridge.h"

#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/yaml.h>

#include <fmt/format.h>

#include <limits>
#include <sstream>
#include <utility>
#include <vector>

#include "korvane/base/stored_files.h"
#include "korvane/storage/file_replacing.h"
#include "korvane/storage/yaml_block_reader.h"
#include "korvane/storage/yaml_block_writer.h"
#include "korvane/storage/yaml_scalars.h"
#include "tarvik/parallel_entries.h"

namespace korvane {

namespace {

using yaml_detail::bool_word;
using yaml_detail::fractional_number;
using yaml_detail::MapBuilder;
using yaml_detail::max_depth;
using yaml_detail::parallel_depth;
using yaml_detail::resolve_plain;
using yaml_detail::whole_number;

// An alias is a reference, so a few hundred bytes of chained aliases stand for
// billions of values. Each value costs one, a text its length besides.
struct Expansion {
    std::size_t budget;
    std::size_t left;
    void take(std::size_t n) {
        if (n > left)
            throw YamlError("Refusing YAML whose aliases expand it past " + std::to_string(budget) + " values");
        left -= n;
    }
};

// What aliases may add to a text, whatever its size: far more than a file
// written by hand shares through them (the program's own files use none),
// and still little to build (some tens of megabytes at most).
constexpr std::size_t alias_budget = 1'000'000;

// Counts, from the parser's events and before any node is built, what the
// text's aliases add to it (each alias what its anchored value holds, its
// own aliases included); past `alias_budget` the text is refused at once.
// `total` is then what the whole document costs, counted as Expansion does
// (map keys included, which the conversion does not take).
class AliasCount : public YAML::EventHandler {
public:
    std::size_t total = 0;

    void OnDocumentStart(const YAML::Mark&) override {}
    void OnDocumentEnd() override {}
    void OnNull(const YAML::Mark&, YAML::anchor_t anchor) override { value(1, anchor); }
    void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t anchor, const std::string& text) override {
        value(1 + text.size(), anchor);
    }
    void OnAlias(const YAML::Mark&, YAML::anchor_t anchor) override {
        // An anchor still open is being defined: the alias would hold itself.
        if (anchor >= sizes_.size() || sizes_[anchor] == 0)
            throw YamlError("YAML nesting too deep (or a recursive alias)");
        const std::size_t size = sizes_[anchor];
        if (size > alias_budget - added_)
            throw YamlError("Refusing YAML whose aliases expand it past " + std::to_string(alias_budget) +
                            " values beyond its own");
        added_ += size;
        add(size);
    }
    void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                         YAML::EmitterStyle::value) override {
        open_.push_back({anchor, 1});
    }
    void OnSequenceEnd() override { close(); }
    void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t anchor,
                    YAML::EmitterStyle::value) override {
        open_.push_back({anchor, 1});
    }
    void OnMapEnd() override { close(); }

private:
    struct Open {
        YAML::anchor_t anchor;
        std::size_t size;
    };

    void add(std::size_t n) { (open_.empty() ? total : open_.back().size) += n; }
    void value(std::size_t n, YAML::anchor_t anchor) {
        if (anchor != YAML::NullAnchor) anchored(anchor, n);
        add(n);
    }
    void close() {
        const Open done = open_.back();
        open_.pop_back();
        if (done.anchor != YAML::NullAnchor) anchored(done.anchor, done.size);
        add(done.size);
    }
    void anchored(YAML::anchor_t anchor, std::size_t size) {
        if (anchor >= sizes_.size()) sizes_.resize(anchor + 1, 0);
        sizes_[anchor] = size;
    }

    std::vector<Open> open_;
    std::vector<std::size_t> sizes_;  // by anchor; 0 while not yet complete
    std::size_t added_ = 0;
};

[[noreturn]] void too_deep() {
    throw YamlError(fmt::format("The text is nested more than {} levels deep", max_depth));
}

ordered_json convert(const YAML::Node& node, int depth, Expansion& expansion, std::size_t most_entries) {
    if (depth > max_depth) too_deep();
    expansion.take(1 + (node.IsScalar() ? node.Scalar().size() : 0));
    switch (node.Type()) {
        case YAML::NodeType::Undefined:
        case YAML::NodeType::Null:
            return nullptr;
        case YAML::NodeType::Scalar: {
            const std::string& tag = node.Tag();
            const std::string& text = node.Scalar();
            if (tag == "!" || tag == "tag:yaml.org,2002:str") return text;
            if (tag == "tag:yaml.org,2002:null") return nullptr;
            if (tag == "tag:yaml.org,2002:bool") {
                if (auto b = bool_word(text)) return *b;
                throw YamlError("not a flag: \"" + text + "\"");
            }
            if (tag == "tag:yaml.org,2002:int") {
                if (auto n = whole_number(text)) return *n;
                throw YamlError("not a whole number: \"" + text + "\"");
            }
            if (tag == "tag:yaml.org,2002:float") {
                if (auto n = whole_number(text)) return n->get<double>();
                if (auto f = fractional_number(text)) return *f;
                throw YamlError("not a number: \"" + text + "\"");
            }
            return resolve_plain(text);
        }
        case YAML::NodeType::Sequence: {
            ordered_json arr = ordered_json::array();
            auto& items = arr.get_ref<ordered_json::array_t&>();
            if (depth <= parallel_depth && node.size() > most_entries) throw TooManyEntries(node.size(), most_entries);
            items.reserve(node.size());
            for (const auto& child : node) items.push_back(convert(child, depth + 1, expansion, most_entries));
            return arr;
        }
        case YAML::NodeType::Map: {
            MapBuilder obj;
            for (const auto& kv : node) {
                if (!kv.first.IsScalar() && !kv.first.IsNull()) throw YamlError("a map key that is not a scalar");
                ordered_json value = convert(kv.second, depth + 1, expansion, most_entries);
                obj.set(kv.first.IsNull() ? std::string("null") : kv.first.Scalar(), std::move(value));
            }
            return obj.take();
        }
    }
    return nullptr;
}

// Where the complete reader stopped, counted from 1 as editors count.
std::string where(const YAML::Mark& mark) {
    if (mark.is_null()) return "at an unknown place";
    return fmt::format("line {}, column {}", mark.line + 1, mark.column + 1);
}

// The text without its byte-order mark; one holding a control byte YAML does
// not allow is refused.
std::string_view readable_text(std::string_view text) {
    text = without_bom(text);
    if (auto control = forbidden_control_byte(text))
        throw YamlError("The text holds " + *control + ", which YAML does not allow");
    return text;
}

}  // namespace

ordered_json yaml_to_json(const YAML::Node& node, std::size_t max_values) {
    Expansion expansion{max_values, max_values};
    return convert(node, 0, expansion, static_cast<std::size_t>(-1));
}

TooManyEntries::TooManyEntries(std::size_t n, std::size_t limit)
    : YamlError(fmt::format("A list of {} entries, more than the {} that are read", n, limit)), entries(n), most(limit) {}

namespace yaml_detail {

ordered_json read_full(std::string_view text, std::size_t most_entries) {
    const std::string copy(text);
    // Without an alias indicator nothing is shared, and the nodes are the text's own.
    std::size_t budget = std::numeric_limits<std::size_t>::max();
    YAML::Node node;
    try {
        if (text.find('*') != std::string_view::npos) {
            std::istringstream in(copy);
            YAML::Parser parser(in);
            AliasCount count;
            parser.HandleNextDocument(count);
            budget = count.total + 1;  // a text of no document still reads as null
        }
        node = YAML::Load(copy);
    } catch (const YAML::DeepRecursion& e) {
        throw YamlError(fmt::format("The text is nested more than {} levels deep ({})", max_depth, where(e.mark)));
    } catch (const YAML::Exception& e) {
        throw YamlError(fmt::format("Invalid YAML: {} ({})", e.msg, where(e.mark)));
    }
    Expansion expansion{budget, budget};
    return convert(node, 0, expansion, most_entries);
}

}  // namespace yaml_detail

ordered_json parse_yaml(std::string_view text, std::size_t most_entries) {
    text = readable_text(text);
    if (auto fast = yaml_detail::read_block_form(text, most_entries)) return std::move(*fast);
    return yaml_detail::read_full(text, most_entries);
}

ordered_json parse_yaml_taking(std::string_view text, std::string_view key, std::size_t most_entries,
                               const ListTaker& taker) {
    text = readable_text(text);
    if (auto fast = yaml_detail::read_block_taking(text, most_entries, taker, key)) return std::move(*fast);
    // The complete reader holds the whole text's nodes anyway; the list is handed over after it.
    ordered_json value = yaml_detail::read_full(text, most_entries);
    if (value.is_object())
        if (auto list = value.find(key); list != value.end() && list->is_array()) {
            auto& items = list->get_ref<ordered_json::array_t&>();
            taker.begin(items.size());
            tarvik::for_each_entry(items.size(), [&](std::size_t k) {
                taker.take(k, items[k]);
                items[k] = nullptr;
            });
        }
    return value;
}

ordered_json load_yaml_file(const std::filesystem::path& path, std::uintmax_t most_bytes) {
    std::string text;
    try {
        text = read_stored_file(path, most_bytes);
    } catch (const StoredFileTooLarge& e) {
        throw YamlError(e.what());
    }
    return parse_yaml(text);
}

std::string dump_yaml(const ordered_json& value) {
    yaml_detail::BlockWriter w;
    w.node(value, 0, 0);
    return std::move(w.out);
}

std::string dump_yaml_entry(std::string key, ordered_json value, int col) {
    ordered_json entry = ordered_json::object();
    entry.get_ref<ordered_json::object_t&>().emplace(std::move(key), std::move(value));
    yaml_detail::BlockWriter w;
    w.node(entry, col, 1);
    return std::move(w.out);
}

std::string dump_yaml_list_entry(const ordered_json& value, int col) {
    yaml_detail::BlockWriter w;
    // Nested as deep as dump_yaml reaches an entry at that column, two columns a level.
    w.node(value, col + 2, col / 2 + 1);
    return std::move(w.out);
}

static void refuse_past(std::size_t size, std::uintmax_t most_bytes) {
    if (size > most_bytes)
        throw YamlError(fmt::format("The text would hold {:.1f} MiB, more than is read back (at most {:.1f} MiB)",
                                    static_cast<double>(size) / 1048576.0, static_cast<double>(most_bytes) / 1048576.0));
}

void save_yaml_file(const std::filesystem::path& path, const ordered_json& value, std::uintmax_t most_bytes) {
    save_yaml_text(path, dump_yaml(value), most_bytes);
}

void save_yaml_text(const std::filesystem::path& path, const std::string& text, std::uintmax_t most_bytes) {
    refuse_past(text.size(), most_bytes);
    write_file_replacing(path, text);
}

}  // namespace korvane
