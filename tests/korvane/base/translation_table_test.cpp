// The shipped translation table against the program's sources: every text
// literal handed to the lookup has an entry, every entry has every language,
// and no translation loses or invents a placeholder or an HTML tag.
#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "korvane/base/language.h"
#include "korvane/base/paths.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

struct Token {
    enum Kind { Ident, String, Punct, Other } kind;
    std::string text;  // a string literal's decoded value
    int line;
};

void append_utf8(std::string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// A C++ tokenizer good enough to find call arguments: comments dropped,
// string literals decoded (escapes, raw strings, encoding prefixes), numbers
// with digit separators kept whole so their quotes start no character literal.
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> out;
    int line = 1;
    std::size_t i = 0;
    const std::size_t n = s.size();
    auto quoted = [&](char quote) {  // at the opening quote; returns the decoded text
        std::string value;
        ++i;
        while (i < n && s[i] != quote) {
            char c = s[i++];
            if (c == '\n') ++line;
            if (c != '\\' || i >= n) {
                value += c;
                continue;
            }
            char e = s[i++];
            switch (e) {
            case 'n': value += '\n'; break;
            case 't': value += '\t'; break;
            case 'r': value += '\r'; break;
            case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': {
                int v = e - '0';
                for (int k = 0; k < 2 && i < n && s[i] >= '0' && s[i] <= '7'; ++k) v = v * 8 + (s[i++] - '0');
                value += char(v);
                break;
            }
            case 'x': {
                int v = 0;
                while (i < n && std::isxdigit(static_cast<unsigned char>(s[i]))) v = v * 16 + std::stoi(std::string(1, s[i++]), nullptr, 16);
                value += char(v);
                break;
            }
            case 'u': case 'U': {
                const std::size_t len = e == 'u' ? 4 : 8;
                append_utf8(value, std::stoul(s.substr(i, len), nullptr, 16));
                i += len;
                break;
            }
            case '\n': ++line; break;  // line continuation
            default: value += e;  // \" \' \\ \?
            }
        }
        ++i;
        return value;
    };
    while (i < n) {
        const char c = s[i];
        if (c == '\n') {
            ++line;
            ++i;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            while (i < n && s[i] != '\n') ++i;
        } else if (s.compare(i, 2, "/*") == 0) {
            const auto end = s.find("*/", i + 2);
            const auto stop = end == std::string::npos ? n : end + 2;
            line += int(std::count(s.begin() + long(i), s.begin() + long(stop), '\n'));
            i = stop;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            const std::size_t start = i;
            while (i < n && (ident_char(s[i]) || s[i] == '.' || s[i] == '\'' ||
                             ((s[i] == '+' || s[i] == '-') && std::strchr("eEpP", s[i - 1]))))
                ++i;
            out.push_back({Token::Other, s.substr(start, i - start), line});
        } else if (ident_char(c)) {
            const std::size_t start = i;
            while (i < n && ident_char(s[i])) ++i;
            std::string word = s.substr(start, i - start);
            const bool prefix = word == "u8" || word == "u" || word == "U" || word == "L";
            const bool raw_prefix = word == "R" || word == "u8R" || word == "uR" || word == "UR" || word == "LR";
            if (raw_prefix && i < n && s[i] == '"') {
                const auto open = s.find('(', i);
                const std::string delim = ")" + s.substr(i + 1, open - i - 1) + "\"";
                const auto close = s.find(delim, open);
                std::string value = s.substr(open + 1, close - open - 1);
                line += int(std::count(value.begin(), value.end(), '\n'));
                out.push_back({Token::String, value, line});
                i = close + delim.size();
            } else if (prefix && i < n && (s[i] == '"' || s[i] == '\'')) {
                const char q = s[i];
                const int at = line;
                std::string value = quoted(q);
                out.push_back({q == '"' ? Token::String : Token::Other, value, at});
            } else {
                out.push_back({Token::Ident, word, line});
            }
        } else if (c == '"' || c == '\'') {
            const int at = line;
            std::string value = quoted(c);
            out.push_back({c == '"' ? Token::String : Token::Other, value, at});
        } else {
            out.push_back({Token::Punct, std::string(1, c), line});
            ++i;
        }
    }
    return out;
}

// Callees by name, each with the positions of the arguments it hands to the lookup.
using Callees = std::map<std::string, std::set<std::size_t>>;

// The lookups, and the program's shared helpers that hand an argument to the lookup.
const Callees translating_callees = {{"t", {0}}, {"translate", {0}}, {"tq", {0}}, {"yes_no_message", {1}}};

// Texts shown as written on purpose among translated ones: names, and texts kept in English.
const std::set<std::string> untranslated_on_purpose = {"FFmpeg", "FFprobe", "Queue is currently paused"};

struct Found {
    std::string text;
    std::string where;
};

bool punct(const Token& tok, std::string_view text) { return tok.kind == Token::Punct && tok.text == text; }

// The index of the bracket that closes the one at `open` (scanning forward) or
// opens the one at `close` (scanning back); the end or 0 when unmatched.
std::size_t matching(const std::vector<Token>& tokens, std::size_t at, std::string_view open, std::string_view close,
                     bool forward) {
    int depth = 0;
    for (std::size_t k = at; k < tokens.size(); forward ? ++k : --k) {
        if (punct(tokens[k], forward ? open : close)) ++depth;
        if (punct(tokens[k], forward ? close : open) && --depth == 0) return k;
        if (!forward && k == 0) break;
    }
    return forward ? tokens.size() : 0;
}

// The arguments of the call whose "(" is at `open`, each as its tokens.
std::vector<std::vector<Token>> call_arguments(const std::vector<Token>& tokens, std::size_t open) {
    std::vector<std::vector<Token>> args(1);
    int depth = 0;
    for (std::size_t k = open + 1; k < tokens.size(); ++k) {
        const Token& tok = tokens[k];
        if (tok.kind == Token::Punct && (tok.text == "(" || tok.text == "[" || tok.text == "{")) ++depth;
        if (tok.kind == Token::Punct && (tok.text == ")" || tok.text == "]" || tok.text == "}")) {
            if (depth == 0) return args;
            --depth;
        }
        if (depth == 0 && tok.kind == Token::Punct && tok.text == ",") {
            args.emplace_back();
            continue;
        }
        args.back().push_back(tok);
    }
    return args;
}

// A call of a free function or lambda: a name and "(", not a member of something else.
bool plain_call(const std::vector<Token>& tokens, std::size_t k) {
    if (tokens[k].kind != Token::Ident || k + 1 >= tokens.size() || !punct(tokens[k + 1], "(")) return false;
    return k == 0 || !(punct(tokens[k - 1], ".") || punct(tokens[k - 1], ">"));
}

// The lookups plus the helpers the source defines that hand a parameter of
// theirs on to one: a lambda "auto name = [...](params) {...}" or a function
// "name(params) {...}" whose body passes that parameter alone to a lookup (or
// to another such helper). A text given to such a helper is a text given to
// the lookup, though no literal stands at a lookup's call.
Callees callees_of(const std::vector<Token>& tokens) {
    static const std::set<std::string> statements = {"if", "for", "while", "switch", "catch", "return"};
    struct Definition {
        std::string name;
        std::vector<std::string> parameters;
        std::size_t body_open, body_close;
    };
    std::vector<Definition> definitions;
    for (std::size_t open = 1; open < tokens.size(); ++open) {
        if (!punct(tokens[open], "(")) continue;
        std::string name;
        if (tokens[open - 1].kind == Token::Ident && !statements.count(tokens[open - 1].text)) {
            name = tokens[open - 1].text;
        } else if (punct(tokens[open - 1], "]")) {
            const std::size_t capture = matching(tokens, open - 1, "[", "]", false);
            if (capture >= 2 && punct(tokens[capture - 1], "=") && tokens[capture - 2].kind == Token::Ident)
                name = tokens[capture - 2].text;
        }
        if (name.empty()) continue;
        const std::size_t close = matching(tokens, open, "(", ")", true);
        // Between the parameters and the body only qualifiers and a trailing return type.
        std::size_t body = close + 1;
        while (body < tokens.size() && (tokens[body].kind == Token::Ident || punct(tokens[body], "-") ||
                                        punct(tokens[body], ">") || punct(tokens[body], ":") ||
                                        punct(tokens[body], "<") || punct(tokens[body], "&") || punct(tokens[body], "*")))
            ++body;
        if (body >= tokens.size() || !punct(tokens[body], "{")) continue;
        Definition d{name, {}, body, matching(tokens, body, "{", "}", true)};
        for (const auto& parameter : call_arguments(tokens, open)) {
            std::string last;
            for (const auto& tok : parameter) {
                if (punct(tok, "=")) break;
                if (tok.kind == Token::Ident) last = tok.text;
            }
            d.parameters.push_back(last);
        }
        definitions.push_back(std::move(d));
    }
    Callees callees = translating_callees;
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& d : definitions) {
            for (std::size_t k = d.body_open; k < d.body_close; ++k) {
                if (!plain_call(tokens, k)) continue;
                const auto callee = callees.find(tokens[k].text);
                if (callee == callees.end()) continue;
                const auto args = call_arguments(tokens, k + 1);
                for (const std::size_t at : callee->second) {
                    if (at >= args.size() || args[at].size() != 1 || args[at][0].kind != Token::Ident) continue;
                    const auto p = std::find(d.parameters.begin(), d.parameters.end(), args[at][0].text);
                    if (p != d.parameters.end())
                        grew |= callees[d.name].insert(std::size_t(p - d.parameters.begin())).second;
                }
            }
        }
    }
    return callees;
}

// The texts a source hands to the lookup as literals: a literal argument, adjacent
// literals joined as the compiler joins them, and each branch of a conditional
// whose branches are literals; at a lookup's call or at a helper's that hands
// the argument on.
std::vector<Found> literals_passed_to_lookup(const std::string& source, const std::string& file) {
    const auto tokens = tokenize(source);
    const Callees callees = callees_of(tokens);
    std::vector<Found> out;
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (!plain_call(tokens, k)) continue;
        const auto callee = callees.find(tokens[k].text);
        if (callee == callees.end()) continue;
        const auto args = call_arguments(tokens, k + 1);
        for (const std::size_t position : callee->second) {
            if (position >= args.size() || args[position].empty()) continue;
            const auto& arg = args[position];
            auto literal = [&](std::size_t from, std::size_t to) {  // the joined literals in [from, to), if only literals
                if (from >= to) return std::optional<std::string>{};
                std::string text;
                for (std::size_t x = from; x < to; ++x) {
                    if (arg[x].kind != Token::String) return std::optional<std::string>{};
                    text += arg[x].text;
                }
                return std::optional<std::string>{text};
            };
            std::vector<std::pair<std::optional<std::string>, int>> texts;
            if (!arg.empty()) texts.emplace_back(literal(0, arg.size()), arg.front().line);
            // cond ? "a" : "b" hands either literal to the lookup.
            const auto question = std::find_if(arg.begin(), arg.end(), [](const Token& x) { return x.kind == Token::Punct && x.text == "?"; });
            if (!texts.front().first && question != arg.end()) {
                const auto q = std::size_t(question - arg.begin());
                for (std::size_t c = q + 1; c < arg.size(); ++c) {
                    if (arg[c].kind != Token::Punct || arg[c].text != ":") continue;
                    texts.emplace_back(literal(q + 1, c), arg[q].line);
                    texts.emplace_back(literal(c + 1, arg.size()), arg[q].line);
                    break;
                }
            }
            for (const auto& [text, line] : texts)
                if (text && !text->empty()) out.push_back({*text, file + ":" + std::to_string(line)});
        }
    }
    return out;
}

// A text shown through a helper that is not a lookup (a label maker) where
// the same helper is given translated texts elsewhere in the file: a bare
// literal among at least two arguments that are lookups at that position.
std::vector<Found> bare_literals_among_translated(const std::string& source, const std::string& file) {
    const auto tokens = tokenize(source);
    const Callees callees = callees_of(tokens);
    struct Seen {
        int translated = 0;
        std::vector<Found> bare;
    };
    std::map<std::pair<std::string, std::size_t>, Seen> seen;
    for (std::size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (!plain_call(tokens, k)) continue;
        const auto callee = callees.find(tokens[k].text);
        const auto args = call_arguments(tokens, k + 1);
        for (std::size_t at = 0; at < args.size(); ++at) {
            if (callee != callees.end() && callee->second.count(at)) continue;  // looked up where it goes
            const auto& arg = args[at];
            if (arg.empty()) continue;
            Seen& s = seen[{tokens[k].text, at}];
            if (plain_call(arg, 0) && callees.count(arg[0].text)) ++s.translated;
            if (std::all_of(arg.begin(), arg.end(), [](const Token& x) { return x.kind == Token::String; })) {
                std::string text;
                for (const auto& x : arg) text += x.text;
                s.bare.push_back({text, file + ":" + std::to_string(arg.front().line)});
            }
        }
    }
    std::vector<Found> out;
    for (const auto& [call, s] : seen)
        if (s.translated >= 2) out.insert(out.end(), s.bare.begin(), s.bare.end());
    return out;
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<Found> scan_sources(std::vector<Found> (*scan)(const std::string&, const std::string&)) {
    std::vector<Found> out;
    const fs::path src = kvtest::source_dir() / "src";
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(src)) {
        const auto ext = e.path().extension();
        if (e.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& f : files) {
        auto found = scan(read(f), fs::relative(f, src).string());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

// What a translation must keep from its key: placeholders ({...}, printf-style
// and %1-style), HTML tags and character entities.
std::multiset<std::string> markup(const std::string& text) {
    static const std::regex pieces(R"(\{[^{}]*\}|%[0-9]+|%[-+0#]*[0-9]*(?:\.[0-9]+)?[sdifuxXcgeEp%]|<[^<>]*>|&#?[A-Za-z0-9]+;)");
    std::multiset<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pieces); it != std::sregex_iterator(); ++it)
        out.insert(it->str());
    return out;
}

std::string shown(const std::multiset<std::string>& m) {
    std::string s;
    for (const auto& x : m) s += (s.empty() ? "" : " ") + x;
    return "[" + s + "]";
}

YAML::Node shipped_table() { return YAML::LoadFile(korvane::data_file("languages.yaml").string()); }

}  // namespace

// The scanner itself, on the shapes the sources use.
TEST(TranslationScanner, FindsEveryLiteralShape) {
    const std::string source = R"cpp(
        auto a = t("Plain");
        auto b = korvane::t("Joined "
                            "over lines");
        auto c = tq(
            "Quoted \"word\"\n"
            "second line");
        auto d = translate(u8"Prefixed");
        auto e = t(R"x(Raw "text")x");
        auto f = t(done ? "Yes branch" : "No branch");
        auto g = yes_no_message(t("Question?"), "Dialog title", t("Sure"));
        // t("In a comment") and /* t("In a block") */
        auto h = t(variable);
        auto i = thing.t("Member of something else");
        auto j = t(std::string("not a bare literal"));
        auto k = t("digits") + std::to_string(1'000) + t("after the number");
        auto l = t("{count} files in <b>{folder}</b>");
        auto m = t("Ünïcödé \u00e9");
    )cpp";
    std::vector<std::string> texts;
    for (const auto& f : literals_passed_to_lookup(source, "x.cpp")) texts.push_back(f.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Plain", "Joined over lines", "Quoted \"word\"\nsecond line", "Prefixed",
                                               "Raw \"text\"", "Yes branch", "No branch", "Dialog title", "Question?",
                                               "Sure", "digits", "after the number", "{count} files in <b>{folder}</b>",
                                               "Ünïcödé é"}));
}

// The shapes that hid texts from the scan: a helper that looks its parameter up,
// and a label maker given one text as it stands among translated ones.
TEST(TranslationScanner, FollowsHelpersThatHandTheirParameterToTheLookup) {
    const std::string source = R"cpp(
        auto link_button = [&](const std::string& text) { return new QPushButton(q(t(text)), this); };
        auto a = link_button("Watch");
        QString caption(int width, std::string_view text = {}) { return tq(text); }
        auto b = caption(3, "Named " "function");
        auto twice = [](const std::string& words) -> QString { return caption(1, words); };
        auto c = twice("Through two helpers");
        auto shown = [&](const std::string& text) { return new QLabel(q(text), this); };
        auto d = shown("Not looked up");
        if (ready) { t(ready); }
        auto e = link_button(variable);
    )cpp";
    std::vector<std::string> texts;
    for (const auto& f : literals_passed_to_lookup(source, "x.cpp")) texts.push_back(f.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Watch", "Named function", "Through two helpers"}));
}

TEST(TranslationScanner, FindsABareTextAmongTranslatedOnesOfOneHelper) {
    const std::string source = R"cpp(
        auto label = [&](const std::string& text) { return new QLabel(q(text), this); };
        grid->addWidget(label(t("Strength")), 1, 1);
        grid->addWidget(label(t("Block Size") + " (px)"), 1, 3);
        grid->addWidget(label("Both must have values"), 1, 5);
        grid->addWidget(label(name), 1, 6);
        setWindowTitle("Korvane");
        status(t("Ready"));
        status("Only once translated");
        yes_no_message(t("Sure?"), "Title", t("Yes"));
        yes_no_message(t("Really?"), "Other title", t("Yes"));
    )cpp";
    std::vector<std::string> texts;
    for (const auto& f : bare_literals_among_translated(source, "x.cpp")) texts.push_back(f.text + " " + f.where);
    EXPECT_EQ(texts, (std::vector<std::string>{"Both must have values x.cpp:5"}));
}

TEST(TranslationScanner, MarkupCountsPlaceholdersTagsAndEntities) {
    EXPECT_EQ(markup("Set {name} to %s at 50% with %1<br><a href='x'>link</a>&nbsp;&amp; done"),
              (std::multiset<std::string>{"{name}", "%s", "%1", "<br>", "<a href='x'>", "</a>", "&nbsp;", "&amp;"}));
    EXPECT_TRUE(markup("Plain text, 100 percent.").empty());
}

TEST(TranslationTable, HasAnEntryForEveryLiteralPassedToTheLookup) {
    std::set<std::string> keys;
    for (const auto& entry : shipped_table())
        if (entry.second.IsMap()) keys.insert(entry.first.as<std::string>());
    const auto found = scan_sources(literals_passed_to_lookup);
    ASSERT_GT(found.size(), 100u);  // the scanner sees the program's texts at all
    std::set<std::string> reported;
    for (const auto& f : found) {
        if (keys.count(f.text) || !reported.insert(f.text).second) continue;
        ADD_FAILURE() << "no translation for \"" << f.text << "\" (" << f.where << ")";
    }
}

TEST(TranslationTable, NoHelperShowsOneTextAsItStandsAmongTranslatedOnes) {
    std::set<std::string> reported;
    for (const auto& f : scan_sources(bare_literals_among_translated)) {
        if (untranslated_on_purpose.count(f.text) || !reported.insert(f.text).second) continue;
        ADD_FAILURE() << "\"" << f.text << "\" is shown untranslated beside translated texts (" << f.where << ")";
    }
}

TEST(TranslationTable, EveryEntryHasEveryLanguageWithTheKeysMarkup) {
    const YAML::Node table = shipped_table();
    ASSERT_TRUE(table.IsMap());
    for (const auto& entry : table) {
        const auto key = entry.first.as<std::string>();
        ASSERT_TRUE(entry.second.IsMap()) << key;
        // A language named twice shows only its first text: a merge gone wrong.
        std::set<std::string> named;
        for (const auto& language : entry.second)
            EXPECT_TRUE(named.insert(language.first.as<std::string>()).second)
                << "\"" << key << "\" names " << language.first.as<std::string>() << " twice";
        const auto wanted = markup(key);
        for (const auto code : korvane::supported_languages) {
            if (code == "eng") continue;
            const YAML::Node text = entry.second[std::string(code)];
            if (!text.IsDefined() || !text.IsScalar() || text.as<std::string>().empty()) {
                ADD_FAILURE() << "\"" << key << "\" has no " << code;
                continue;
            }
            const auto got = markup(text.as<std::string>());
            EXPECT_EQ(got, wanted) << "\"" << key << "\" in " << code << ": " << shown(got) << " instead of "
                                   << shown(wanted);
        }
    }
}
