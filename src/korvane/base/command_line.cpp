/*
 * Splits a command text into words in two steps: one loop writes each backslash twice into a copy,
 * then an index walks that copy and builds one word at a time. Blanks, backslashes and both quote
 * kinds have their own branches, and an unclosed quote leaves by CommandLineError. The failure
 * check runs the same splitter and keeps only its message.
 */
#include "korvane/base/command_line.h"

namespace korvane {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::vector<std::string> split_command(std::string_view command) {
    std::string text;
    text.reserve(command.size() * 2);
    for (char c : command) {
        text += c;
        // C:\dir becomes C:\\dir here, and the unquoted branch below folds each pair back into one
        // backslash.
        if (c == '\\') text += '\\';
    }

    std::vector<std::string> words;
    std::string word;
    bool in_word = false;  // a word has started (quotes alone make an empty word)
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (is_blank(c)) {
            if (in_word) words.push_back(std::move(word));
            // A moved-from string has unspecified content, so it is emptied before the next word
            // starts.
            word.clear();
            in_word = false;
            ++i;
        } else if (c == '\\') {
            // Outside quotes a backslash takes the next character literally.
            in_word = true;
            if (i + 1 >= text.size()) throw CommandLineError("No escaped character");
            word += text[i + 1];
            i += 2;
        } else if (c == '\'') {
            in_word = true;
            size_t close = text.find('\'', i + 1);
            if (close == std::string::npos) throw CommandLineError("No closing quotation");
            // Appending instead of pushing joins a'b c'd into the single word ab cd.
            word.append(text, i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '"') {
            in_word = true;
            ++i;
            bool closed = false;
            while (i < text.size()) {
                char d = text[i];
                if (d == '"') {
                    closed = true;
                    ++i;
                    break;
                }
                // Inside double quotes a backslash escapes only a backslash or a quote.
                if (d == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == '"')) {
                    // In "C:\x\" the last backslash is a pair by now, so the quote after it still
                    // closes and the word is C:\x\.
                    word += text[i + 1];
                    i += 2;
                    continue;
                }
                word += d;
                ++i;
            }
            if (!closed) throw CommandLineError("No closing quotation");
        } else {
            in_word = true;
            word += c;
            ++i;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::optional<std::string> split_failure(std::string_view text) {
    try {
        split_command(text);
    } catch (const CommandLineError& e) {
        return std::string(e.what());
    }
    return std::nullopt;
}

}  // namespace korvane
