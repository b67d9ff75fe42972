/*
 * Tests ParseBalloon, which turns balloon markup into a BalloonDoc of lines, each line a vector of
 * runs carrying text and a bold flag, with PlainText joining the lines by newlines. The cases fix
 * which markup the parser honours (the caption span with class b, and br tags), which character
 * references it decodes, and that any other markup is kept as literal text in runs that are not
 * bold.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BalloonText.h"

using corda::BalloonDoc;
using corda::BalloonRun;
using corda::ParseBalloon;

namespace {

// Three br tags give three lines: the &nbsp; after the last one is expected to add no fourth line.
// The class attribute is written three ways (a space before =, single quotes, double quotes) and
// each still yields a bold caption run followed by a plain value run.
TEST(MapBalloon, ProgramMarkupGivesBoldCaptionsAndLines)
{
    // The shape of the balloon the program writes: caption spans, values, line breaks, a closing blank.
    const std::wstring source = L"<span class ='b'>Time:</span>2024-05-01 08:30:00<br/>"
                                L"<span class='b'>Speed:</span>36.0 km/h<br/>"
                                L"<span class=\"b\">Position:</span>116.3974280, 39.9092300<br/>&nbsp;";
    const BalloonDoc doc = ParseBalloon(source);
    ASSERT_EQ(doc.lines.size(), 3u);
    const std::vector<BalloonRun> first = {{L"Time:", true}, {L"2024-05-01 08:30:00", false}};
    EXPECT_EQ(doc.lines[0], first);
    const std::vector<BalloonRun> second = {{L"Speed:", true}, {L"36.0 km/h", false}};
    EXPECT_EQ(doc.lines[1], second);
    EXPECT_EQ(doc.PlainText(), L"Time:2024-05-01 08:30:00\nSpeed:36.0 km/h\nPosition:116.3974280, 39.9092300");
}

// Text that came from a recording: whatever it holds is shown as the characters it is.
struct EscapeCase {
    const wchar_t* source;
    const wchar_t* shown;
};

TEST(MapBalloon, RecordingTextStaysLiteral)
{
    // A span whose class is not b stays as text while its closing tag is dropped. lt, gt, amp,
    // quot, #39 and decimal or hex references are decoded once, so &amp;lt; gives &lt; and not <.
    // Unknown names, empty or zero references, a control character reference and one without its
    // semicolon stay as written. CR, LF and tab each become a space and the 0x01 control character
    // is removed, so "line\r\nwrap" shows two spaces.
    const EscapeCase cases[] = {
        {L"<script>alert(1)</script>", L"<script>alert(1)</script>"},
        {L"<a href='http://x'>plate</a>", L"<a href='http://x'>plate</a>"},
        {L"<img src=x onerror=alert(1)>", L"<img src=x onerror=alert(1)>"},
        {L"<b>bold?</b>", L"<b>bold?</b>"},
        {L"<span class='x'>y</span>", L"<span class='x'>y"},
        {L"a < b & c > d", L"a < b & c > d"},
        {L"&lt;b&gt;escaped&lt;/b&gt;", L"<b>escaped</b>"},
        {L"&amp;lt;", L"&lt;"},
        {L"&quot;Driver&quot; &#39;Li&#39; \"Wang\" 'Zhao'", L"\"Driver\" 'Li' \"Wang\" 'Zhao'"},
        {L"&unknown; &#; &#x; &#0; &#x1b; &#65", L"&unknown; &#; &#x; &#0; &#x1b; &#65"},
        {L"&#20013;&#x6587;", L"中文"},
        {L"<br", L"<br"},
        {L"line\r\nwrap\ttab\x01", L"line  wrap tab"},
    };
    for (const auto& c : cases) {
        const BalloonDoc doc = ParseBalloon(c.source);
        EXPECT_EQ(doc.PlainText(), c.shown) << "source: " << std::string(c.source, c.source + wcslen(c.source));
        // No run may be bold here, since none of these sources contains a span with class b.
        for (const auto& line : doc.lines) {
            for (const auto& run : line)
                EXPECT_FALSE(run.bold) << "only the program's caption span makes bold text";
        }
    }
}

TEST(MapBalloon, LineBreakVariantsAndBlankTail)
{
    // br is matched in either case, with or without a space and slash. Trailing empty lines and a
    // line holding only &nbsp; are dropped, so the five breaks give three lines.
    const BalloonDoc doc = ParseBalloon(L"a<br>b<BR />c<br/><br/>&nbsp;<br/>");
    EXPECT_EQ(doc.PlainText(), L"a\nb\nc");
    // Both an empty source and one holding only &nbsp; are expected to give a document with no
    // lines.
    EXPECT_TRUE(ParseBalloon(L"").empty());
    EXPECT_TRUE(ParseBalloon(L"&nbsp;").empty());
    // An escaped tag is text, not a line break.
    EXPECT_EQ(ParseBalloon(L"x&lt;br/&gt;y").lines.size(), 1u);
}

}  // namespace
