/*
 * Checks the FFmpeg options that attach cover images, without running FFmpeg: small track records
 * go in, and the resulting text is split into tokens and compared. The image type is decided from
 * the path's ending alone, and it sets both the MIME type and the extension of the attached name.
 * Stream numbers come from the tracks themselves unless a first number is passed, which then
 * counts up over the covers that are written.
 */
#include "korvane/encoders/common/attachments.h"

#include <gtest/gtest.h>

#include "token_helpers.h"

using korvane::AttachmentTrack;
using kvtest::Tokens;
using kvtest::tokens;

namespace {

// An empty path still leaves file_path set, which is a different case from the reset one tested
// below.
AttachmentTrack cover(std::string path, std::string role, int outdex) {
    AttachmentTrack t;
    t.file_path = std::filesystem::path(std::move(path));
    t.filename = std::move(role);
    t.outdex = outdex;
    return t;
}

}  // namespace

// Only the last letters count, in any case and even without a dot, so "coverpng" is PNG while
// "png.gif" is not. Anything else, including webp and an empty path, is labelled JPEG.
TEST(ImageType, PngByNameElseJpeg) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"/c/cover.png", "image/png", "png"},
        {"/c/COVER.PNG", "image/png", "png"},
        {"/c/cover.PnG", "image/png", "png"},
        {"/c/coverpng", "image/png", "png"},
        {"/c/cover.jpg", "image/jpeg", "jpg"},
        {"/c/cover.jpeg", "image/jpeg", "jpg"},
        {"/c/cover.webp", "image/jpeg", "jpg"},
        {"/c/png.gif", "image/jpeg", "jpg"},
        {"", "image/jpeg", "jpg"},
    };
    for (const auto& [path, mime, ext] : cases) EXPECT_EQ(korvane::image_type(path), std::make_pair(mime, ext)) << path;
}

TEST(BuildAttachments, CoversWithTheirTags) {
    const std::vector<AttachmentTrack> covers{cover("/media/art/Front.PNG", "cover", 3),
                                              cover("/media/art/wide.webp", "cover_land", 4)};
    const std::string text = korvane::build_attachments(covers);
    EXPECT_EQ(tokens(text),
              (Tokens{"-attach", "/media/art/Front.PNG", "-metadata:s:3", "mimetype=image/png", "-metadata:s:3",
                      "filename=cover.png", "-attach", "/media/art/wide.webp", "-metadata:s:4", "mimetype=image/jpeg",
                      "-metadata:s:4", "filename=cover_land.jpg"}));
    // The blanks at both ends keep the options apart from their neighbours when the pieces of a
    // command line are joined.
    EXPECT_TRUE(text.starts_with(' ') && text.ends_with(' '));

    // Numbered from the first real output stream, in order, when that is given.
    EXPECT_TRUE(kvtest::has_run(tokens(korvane::build_attachments(covers, 2)),
                                {"-metadata:s:2", "filename=cover.png", "-attach", "/media/art/wide.webp",
                                 "-metadata:s:3", "mimetype=image/jpeg"}));
}

// The font is dropped for its type, the other two for an empty and an unset path. In the last
// check the font comes first but uses up no number, so the cover gets 5, not 6, and its own 9 is
// ignored.
TEST(BuildAttachments, OnlyCoversWithAFile) {
    AttachmentTrack font = cover("/media/font.ttf", "font", 3);
    font.attachment_type = "font";
    AttachmentTrack empty = cover("", "cover", 3);
    AttachmentTrack missing = cover("x", "cover", 3);
    missing.file_path.reset();
    EXPECT_EQ(korvane::build_attachments({font, empty, missing}), "");
    EXPECT_EQ(korvane::build_attachments({}), "");

    // Numbering counts only what is written.
    EXPECT_TRUE(kvtest::has_run(tokens(korvane::build_attachments({font, cover("/c/s.jpg", "small_cover", 9)}, 5)),
                                {"-metadata:s:5", "mimetype=image/jpeg"}));
}

TEST(BuildAttachments, PathIsCleanedAndKeptWhole) {
    // Surrounding blanks and quotes go; quotes, blanks and backslashes inside stay.
    const auto text = korvane::build_attachments({cover(R"(  "C:\My Art\it's "new".jpg" )", "small_cover_land", 2)});
    // One cover makes six tokens: -attach, the path, then two metadata options with their values.
    // The path is therefore token 1 and the filename token 5.
    EXPECT_EQ(tokens(text)[1], R"(C:\My Art\it's "new".jpg)");
    EXPECT_EQ(tokens(text)[5], "filename=small_cover_land.jpg");
}
