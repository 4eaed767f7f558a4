#include "report/escape.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Escape, JsonStringsHoldAnyBytes) {
    struct Row {
        std::string bytes;
        std::string json;
    };
    const Row rows[] = {
        {"plain", "\"plain\""},
        {"\"q\" \\", "\"\\\"q\\\" \\\\\""},
        {"\n\t\r\b\f", "\"\\n\\t\\r\\b\\f\""},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001F\\u007F\""},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80\""},
        {"\xff\xfe", "\"\\uDCFF\\uDCFE\""},
        // A truncated sequence is its bytes, and the character after it stands.
        {"\xe2\x82"
         "A",
         "\"\\uDCE2\\uDC82A\""},
        {"\xed\xa0\x80", "\"\\uDCED\\uDCA0\\uDC80\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(json_string(row.bytes), row.json);
    }
}

TEST(Escape, XmlTextAndAttributesHoldAnyBytes) {
    struct Row {
        std::string bytes;
        std::string text;
        std::string attribute;
    };
    // Both places turn newline and carriage return into character references, double a backslash,
    // and write other control bytes and stray bytes as \xNN. In text, quote and tab stay literal;
    // in attributes they become &quot; and &#9;.
    const Row rows[] = {
        {"<a href=\"x\">]]></a> & b", "&lt;a href=\"x\"&gt;]]&gt;&lt;/a&gt; &amp; b",
         "&lt;a href=&quot;x&quot;&gt;]]&gt;&lt;/a&gt; &amp; b"},
        {"one\ntwo\r\tend", "one&#10;two&#13;\tend", "one&#10;two&#13;&#9;end"},
        {"back\\slash", "back\\\\slash", "back\\\\slash"},
        {std::string("\0\x01\x1b[31m", 7), "\\x00\\x01\\x1B[31m", "\\x00\\x01\\x1B[31m"},
        {"\xff \xef\xbf\xbe \xef\xbf\xbf \xc3\xa9", "\\xFF \\u{FFFE} \\u{FFFF} \xc3\xa9",
         "\\xFF \\u{FFFE} \\u{FFFF} \xc3\xa9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(xml_escaped(row.bytes, XmlPlace::text), row.text);
        EXPECT_EQ(xml_escaped(row.bytes, XmlPlace::attribute), row.attribute);
    }
}

}  // namespace
