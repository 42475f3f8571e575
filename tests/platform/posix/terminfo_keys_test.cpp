// The key decoder with the key tables of real terminal descriptions.
#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "console/screen/scan_codes.hpp"
#include "console/terminal/key_decoder.hpp"
#include "console/terminal/key_decoder_cases.hpp"
#include "platform/posix/terminfo.hpp"
#include "platform/posix/terminfo_fixture.hpp"

namespace vardolin::terminal {
namespace {

using namespace std::chrono_literals;
namespace scan = screen::scan;

TEST(KeyDecoder, XtermKeys) {
  const KeyTable xterm = TerminalTable("xterm-256color");
  ExpectCases(xterm, {
                         // Cursor keys, normal and application mode.
                         {"\x1b[A", {Ext(scan::kUp)}},
                         {"\x1bOA", {Ext(scan::kUp)}},
                         {"\x1b[B", {Ext(scan::kDown)}},
                         {"\x1bOB", {Ext(scan::kDown)}},
                         {"\x1b[C", {Ext(scan::kRight)}},
                         {"\x1b[D", {Ext(scan::kLeft)}},
                         {"\x1bOD", {Ext(scan::kLeft)}},
                         {"\x1b[H", {Ext(scan::kHome)}},
                         {"\x1bOH", {Ext(scan::kHome)}},
                         {"\x1b[F", {Ext(scan::kEnd)}},
                         {"\x1bOF", {Ext(scan::kEnd)}},
                         {"\x1b[5~", {Ext(scan::kPgUp)}},
                         {"\x1b[6~", {Ext(scan::kPgDn)}},
                         {"\x1b[2~", {Ext(scan::kIns)}},
                         {"\x1b[3~", {Ext(scan::kDel)}},
                         // Function keys and their modifier forms.
                         {"\x1bOP", {Ext(scan::kF1)}},
                         {"\x1bOS", {Ext(scan::Function(4))}},
                         {"\x1b[15~", {Ext(scan::Function(5))}},
                         {"\x1b[21~", {Ext(scan::kF10)}},
                         {"\x1b[23~", {Ext(scan::kF11)}},
                         {"\x1b[24~", {Ext(scan::kF12)}},
                         {"\x1b[1;2P", {Ext(scan::kShiftF1)}},
                         {"\x1b[21;2~", {Ext(scan::ShiftFunction(10))}},
                         {"\x1b[1;5P", {Ext(scan::kCtrlF1)}},
                         {"\x1b[21;5~", {Ext(scan::CtrlFunction(10))}},
                         {"\x1b[1;3P", {Ext(scan::kAltF1)}},
                         {"\x1b[21;3~", {Ext(scan::AltFunction(10))}},
                         {"\x1b[23;2~", {Ext(scan::kShiftF11)}},
                         {"\x1b[24;2~", {Ext(scan::ShiftFunction(12))}},
                         {"\x1b[23;5~", {Ext(scan::kCtrlF11)}},
                         {"\x1b[24;5~", {Ext(scan::CtrlFunction(12))}},
                         {"\x1b[23;3~", {Ext(scan::kAltF11)}},
                         {"\x1b[24;3~", {Ext(scan::kAltF12)}},
                         // Ctrl with the editing keys.
                         {"\x1b[1;5D", {Ext(scan::kCtrlLeft)}},
                         {"\x1b[1;5C", {Ext(scan::kCtrlRight)}},
                         {"\x1b[1;5H", {Ext(scan::kCtrlHome)}},
                         {"\x1b[1;5F", {Ext(scan::kCtrlEnd)}},
                         {"\x1b[5;5~", {Ext(scan::kCtrlPgUp)}},
                         {"\x1b[6;5~", {Ext(scan::kCtrlPgDn)}},
                         {"\x1b[1;5A", {Ext(scan::kCtrlUp)}},
                         // Shift alone leaves the PC's cursor keys as they are.
                         {"\x1b[1;2A", {Ext(scan::kUp)}},
                         {"\x1b[2;2~", {Ext(scan::kIns)}},
                         {"\x1b[Z", {Ext(scan::kShiftTab)}},
                         // Keypad centre, in its two forms.
                         {"\x1b[E", {Ext(scan::kCentre)}},
                         {"\x1bOE", {Ext(scan::kCentre)}},
                         // Ctrl-Shift-F12 stands for Ctrl-Break.
                         {"\x1b[24;6~", {KeyReport{0, scan::kBreak}}},
                         // Alt + letter by keyboard row, Alt + digit row.
                         {"\x1bq", {Ext(scan::kAltQ)}},
                         {"\x1bp", {Ext(scan::kAltP)}},
                         {"\x1b"
                          "a",
                          {Ext(scan::kAltA)}},
                         {"\x1bl", {Ext(scan::kAltL)}},
                         {"\x1bz", {Ext(scan::kAltZ)}},
                         {"\x1bm", {Ext(scan::kAltM)}},
                         {"\x1bQ", {Ext(scan::kAltQ)}},
                         {"\x1b"
                          "1",
                          {Ext(scan::kAlt1)}},
                         {"\x1b"
                          "0",
                          {Ext(scan::kAlt0)}},
                         {"\x1b-", {Ext(scan::kAltMinus)}},
                         {"\x1b=", {Ext(scan::kAltEquals)}},
                         {"\x1b!", {Ext(scan::kAlt1)}},
                     });
}

// A terminal left in application keypad mode (DECKPAM) sends SS3 and a
// letter for each keypad key: they type what the PC's keypad types with
// Num Lock on, so numbers can be typed there.
TEST(KeyDecoder, KeypadInApplicationMode) {
  for (const KeyTable& table : {KeyTable::Builtin(), TerminalTable("xterm-256color")}) {
    ExpectCases(
        table,
        {
            {"\x1bOp\x1bOq\x1bOr\x1bOs\x1bOt", {Chr('0'), Chr('1'), Chr('2'), Chr('3'), Chr('4')}},
            {"\x1bOu\x1bOv\x1bOw\x1bOx\x1bOy", {Chr('5'), Chr('6'), Chr('7'), Chr('8'), Chr('9')}},
            {"\x1bOn\x1bOk\x1bOm\x1bOj\x1bOo\x1bOX\x1bOl",
             {Chr('.'), Chr('+'), Chr('-'), Chr('*'), Chr('/'), Chr('='), Chr(',')}},
            {"\x1bOM", {Chr(13)}},
            // Typed fast, a number and Enter.
            {"\x1bOx\x1bOq\x1bOn\x1bOu\x1bOM", {Chr('8'), Chr('1'), Chr('.'), Chr('5'), Chr(13)}},
        });
  }
}

TEST(KeyDecoder, TerminalFamiliesFromTheirDescriptions) {
  // rxvt: ESC before a key's sequence is Alt; F13-F20 are Shift-F3 to F10.
  const KeyTable rxvt = TerminalTable("rxvt-unicode-256color");
  ExpectCases(rxvt, {
                        {"\x1b\x1b[11~", {Ext(scan::kAltF1)}},
                        {"\x1b\x1b[A", {Ext(scan::kAltUp)}},
                        {"\x1b[7$", {Ext(scan::kHome)}},
                        {"\x1b[7^", {Ext(scan::kCtrlHome)}},
                        {"\x1b[25~", {Ext(scan::ShiftFunction(3))}},
                    });
  // The Linux console: Shift-Tab is ESC Tab.
  const KeyTable linux = TerminalTable("linux");
  ExpectCases(linux, {
                         {"\x1b\t", {Ext(scan::kShiftTab)}},
                         {"\x1b[[A", {Ext(scan::kF1)}},
                         {"\x1b[G", {Ext(scan::kCentre)}},
                         {"\x1b[25~", {Ext(scan::ShiftFunction(3))}},
                     });
  // Elsewhere ESC before a sequence is Escape, then the key, typed fast.
  const KeyTable xterm = TerminalTable("xterm-256color");
  ExpectCases(xterm, {{"\x1b\x1b[A", {Chr(27), Ext(scan::kUp)}},
                      {"\x1b\x1b[Z", {Chr(27), Ext(scan::kShiftTab)}}});
}

TEST(KeyDecoder, CharacterBytes) {
  const KeyTable xterm = TerminalTable("xterm-256color");
  ExpectCases(xterm, {
                         {"a", {Chr('a')}},
                         {"Z9 ~", {Chr('Z'), Chr('9'), Chr(' '), Chr('~')}},
                         {"\r", {Chr(13)}},
                         {"\n", {Chr(10)}},
                         {"\t", {Chr(9)}},
                         {"\x7f", {Chr(8)}},  // Backspace, whichever byte it sends
                         {"\b", {Chr(8)}},
                         {"\x03", {Chr(3)}},
                         {"\x01", {Chr(1)}},
                         {"\x1a", {Chr(26)}},
                         {"\x13\x11\x16", {Chr(19), Chr(17), Chr(22)}},
                         {"\x1c\x1d\x1e\x1f", {Chr(28), Chr(29), Chr(30), Chr(31)}},
                     });
  // Byte 0 (Ctrl-2, Ctrl-Space) is the extended key 3.
  KeyDecoder decoder(xterm);
  decoder.Feed(std::string_view("\0", 1), 0ms);
  EXPECT_EQ(Drain(decoder), Reports{Ext(scan::kCtrl2)});
}

// Characters the PC cannot type are still key presses, of no PC key.
TEST(KeyDecoder, Utf8ToCodePage437) {
  const KeyTable xterm = TerminalTable("xterm-256color");
  const KeyReport kNoPc = Ext(scan::kNoPcKey);
  ExpectCases(xterm, {
                         {"\xc2\xb0", {Chr(0xF8)}},     // degree sign
                         {"\xe2\x98\xba", {kNoPc}},     // smiling face: would be Ctrl-A
                         {"\xc2\xa7", {kNoPc}},         // section sign: would be Ctrl-U
                         {"\xe2\x99\xaa", {kNoPc}},     // note: would be Enter
                         {"\xe2\x8c\x82", {Chr(127)}},  // house
                         {"\xc3\xa9", {Chr(0x82)}},     // e acute
                         {"\xc2\xa0", {Chr(0xFF)}},     // no-break space
                         {"\xe2\x82\xac", {kNoPc}},     // euro: not in the code page
                         {"\xe6\x97\xa5x", {kNoPc, Chr('x')}},
                         {"\xf0\x9f\x98\x80!", {kNoPc, Chr('!')}},
                         {"\xff\xc0\x80x", {Chr('x')}},         // invalid and overlong
                         {"\xc3(", {Chr('(')}},                 // broken: the byte stands alone
                         {"\xe0\x80\xafz", {Chr('z')}},         // overlong slash
                         {"\x1b\xc3\xa9q", {kNoPc, Chr('q')}},  // Alt + e acute has no PC key
                     });
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
  const KeyTable xterm = TerminalTable("xterm-256color");
  ExpectCases(xterm, {
                         {"\x1b[99~x", {Chr('x')}},
                         {"\x1b[1;9Xy", {Chr('y')}},
                         {"\x1b[?1;2cz", {Chr('z')}},
                         {"\x1b[>0;95;0c.", {Chr('.')}},
                         {"\x1bOzq", {Chr('q')}},
                         {"\x1b[[Zw", {Chr('w')}},
                         {"\x1b[9$v", {Chr('v')}},
                         {"\x1b[12\x03", {Chr(3)}},  // cut short by a control byte
                         {"ab\x1b[Acd", {Chr('a'), Chr('b'), Ext(scan::kUp), Chr('c'), Chr('d')}},
                     });
  // A flood of parameters does not grow without bound and types nothing.
  KeyDecoder decoder(xterm);
  decoder.Feed("\x1b[", 0ms);
  for (int i = 0; i < 10000; ++i) decoder.Feed('1', 0ms);
  EXPECT_EQ(Drain(decoder), Reports{});
  EXPECT_TRUE(decoder.Deadline());  // still inside a sequence
  decoder.Feed("~k", 0ms);
  EXPECT_EQ(Drain(decoder), Reports{Chr('k')});
  // Cut short, the rest of it is dropped up to the delay; later digits are keys.
  decoder.Feed("\x1b[" + std::string(100, '2'), 0ms);
  decoder.Feed("3", 24ms);
  decoder.Timeout(49ms);
  decoder.Feed("4", 49ms);
  EXPECT_EQ(Drain(decoder), Reports{Chr('4')});
}

// Replies and strings a terminal sends (or passes on) never arrive as keys.
TEST(KeyDecoder, StringsRepliesAndMouseReportsAreSwallowed) {
  const KeyTable xterm = TerminalTable("xterm-256color");
  const std::string long_title = "\x1b]2;" + std::string(3000, 't') + "\x07";
  ExpectCases(xterm, {
                         // OSC up to BEL or ST (colour queries, titles).
                         {"\x1b]11;rgb:0000/0000/0000\x07"
                          "a",
                          {Chr('a')}},
                         {"\x1b]10;rgb:ffff/ffff/ffff\x1b\\b", {Chr('b')}},
                         {long_title.c_str(), {}},
                         // DCS (DECRQSS and XTVERSION replies), APC, PM, SOS.
                         {"\x1bP1$r2 q\x1b\\c", {Chr('c')}},
                         {"\x1bP>|xterm(380)\x1b\\d", {Chr('d')}},
                         {"\x1b_Gi=1;OK\x1b\\e", {Chr('e')}},
                         {"\x1b^private\x1b\\f", {Chr('f')}},
                         {"\x1bXstart of string\x1b\\g", {Chr('g')}},
                         // Control bytes and UTF-8 inside stay inside.
                         {"\x1b]0;\x03\r\xc3\xa9\x07h", {Chr('h')}},
                         // A string cut off by another sequence: that sequence counts.
                         {"\x1b]0;title\x1b[A", {Ext(scan::kUp)}},
                         // Device attributes.
                         {"\x1b[?64;1;2;6;22ci", {Chr('i')}},
                         // Mouse reports: X10 (three raw bytes), SGR, urxvt.
                         {"\x1b[M !!j", {Chr('j')}},
                         {"\x1b[M#\xff\x90k", {Chr('k')}},
                         {"\x1b[<0;10;5M\x1b[<0;10;5ml", {Chr('l')}},
                         {"\x1b[32;10;5Mm", {Chr('m')}},
                     });
}

TEST(KeyDecoder, StringTimeoutCapAndAltKeys) {
  const KeyTable xterm = TerminalTable("xterm-256color");
  // The introducer alone, then the delay: Alt with that key, as before.
  for (const auto& [bytes, scan_code] :
       {std::pair{"\x1bP", scan::kAltP}, std::pair{"\x1bX", scan::kAltX},
        std::pair{"\x1b]", scan::kAltRightBracket}}) {
    SCOPED_TRACE(Printable(bytes));
    const Decoded decoded = Decode(xterm, bytes);
    EXPECT_EQ(decoded.at_once, Reports{});
    EXPECT_EQ(decoded.after_timeout, Reports{Ext(scan_code)});
  }
  // A string that pauses for the delay is over: what follows is typed.
  KeyDecoder decoder(xterm);
  decoder.Feed("\x1b]11;rgb:00", 0ms);
  decoder.Feed("00", 24ms);
  EXPECT_EQ(decoder.Deadline(), 49ms);
  decoder.Feed("x", 49ms);
  EXPECT_EQ(Drain(decoder), Reports{Chr('x')});
  EXPECT_FALSE(decoder.Deadline());
  // Beyond the cap without a terminator the string is given up.
  decoder.Feed("\x1b]", 100ms);
  decoder.Feed(std::string(KeyDecoder::kLongestString, '1'), 100ms);
  EXPECT_EQ(Drain(decoder), Reports{});
  decoder.Feed("23", 100ms);
  EXPECT_EQ(Drain(decoder), (Reports{Chr('2'), Chr('3')}));
}

TEST(KeyDecoder, RepliesToTheStartUpQueries) {
  const KeyTable xterm = TerminalTable("xterm-256color");
  struct Reply {
    const char* bytes;
    std::optional<int> style;
    bool attributes;
  };
  const Reply cases[] = {
      {"\x1bP1$r2 q\x1b\\\x1b[?1;2c", 2, true},  // xterm's form
      {"\x1bP0$r4 q\x1b\\", 4, false},           // the DEC manuals' form
      {"\x1bP1$r6 q\x07", 6, false},
      {"\x1bP0$r\x1b\\\x1b[?62c", std::nullopt, true},  // refused
      {"\x1bP1$r2 m\x1b\\", std::nullopt, false},       // another setting
      {"\x1bP1$rx q\x1b\\", std::nullopt, false},
      {"\x1b[?1;2c", std::nullopt, true},
      {"\x1b[>0;95;0c", std::nullopt, false},  // secondary attributes
  };
  for (const Reply& c : cases) {
    SCOPED_TRACE(Printable(c.bytes));
    KeyDecoder decoder(xterm);
    decoder.Feed(c.bytes, 0ms);
    EXPECT_EQ(Drain(decoder), Reports{});
    EXPECT_EQ(decoder.Replies().cursor_style, c.style);
    EXPECT_EQ(decoder.Replies().device_attributes, c.attributes);
  }
}

TEST(KeyDecoder, EscapeDelay) {
  const KeyTable xterm = TerminalTable("xterm-256color");
  struct Step {
    const char* bytes;  // nullptr: a timeout
    int at_ms;
    Reports expect;
  };
  struct Script {
    const char* name;
    std::vector<Step> steps;
  };
  const Script scripts[] = {
      {"lone escape", {{"\x1b", 0, {}}, {nullptr, 24, {}}, {nullptr, 25, {Chr(27)}}}},
      {"escape then a letter in time is Alt", {{"\x1b", 0, {}}, {"x", 24, {Ext(scan::kAltX)}}}},
      {"escape then a letter too late", {{"\x1b", 0, {}}, {"x", 25, {Chr(27), Chr('x')}}}},
      {"ESC [ alone is Alt-[",
       {{"\x1b[", 0, {}}, {nullptr, 24, {}}, {nullptr, 25, {Ext(scan::kAltLeftBracket)}}}},
      {"ESC O alone is Alt-O", {{"\x1bO", 0, {}}, {nullptr, 25, {Ext(scan::kAltO)}}}},
      {"the delay counts from the last byte",
       {{"\x1b[1", 0, {}}, {";5", 20, {}}, {nullptr, 44, {}}, {"D", 44, {Ext(scan::kCtrlLeft)}}}},
      {"a sequence cut short is dropped",
       {{"\x1b[1;5", 0, {}}, {nullptr, 25, {}}, {"k", 30, {Chr('k')}}}},
      {"escape twice", {{"\x1b\x1b", 0, {Chr(27)}}, {nullptr, 25, {Chr(27)}}}},
      {"a UTF-8 character cut short is dropped",
       {{"\xc2", 0, {}}, {nullptr, 25, {}}, {"\xb0", 26, {}}, {"a", 27, {Chr('a')}}}},
  };
  for (const Script& script : scripts) {
    SCOPED_TRACE(script.name);
    KeyDecoder decoder(xterm);
    for (const Step& step : script.steps) {
      SCOPED_TRACE(testing::Message() << (step.bytes ? Printable(step.bytes) : "timeout") << " at "
                                      << step.at_ms << " ms");
      const auto now = std::chrono::milliseconds(step.at_ms);
      if (step.bytes != nullptr) {
        decoder.Feed(step.bytes, now);
      } else {
        decoder.Timeout(now);
      }
      EXPECT_EQ(Drain(decoder), step.expect);
    }
  }
}

// Any stream of whole keys, split anywhere and fed with no delay between the
// pieces, decodes to those keys.
TEST(KeyDecoder, SplitStreamsDecodeLikeWholeOnes) {
  const KeyTable xterm = TerminalTable("xterm-256color");
  std::vector<std::pair<std::string, KeyReport>> vocabulary;
  // Every sequence of a terminal's description, and the built-in ones.
  std::string cause;
  auto entry = LoadTerminfo("xterm-256color", STDOUT_FILENO, &cause);
  ASSERT_TRUE(entry) << cause;
  for (const auto& [name, bytes] : entry->keys) {
    auto report = xterm.Find(bytes);
    ASSERT_TRUE(report) << name;
    ASSERT_FALSE(xterm.IsPrefix(bytes)) << name << " would wait for more";
    vocabulary.emplace_back(bytes, *report);
  }
  for (const char* bytes : {"\x1b[1~", "\x1b[8^", "\x1b[[C", "\x1bOd", "\x1b[25~"}) {
    vocabulary.emplace_back(bytes, *xterm.Find(bytes));
  }
  for (const char c : std::string_view("az09 ~\r\t"))
    vocabulary.emplace_back(std::string(1, c), Chr(static_cast<std::uint8_t>(c)));
  vocabulary.emplace_back("\xc2\xb0", Chr(0xF8));
  vocabulary.emplace_back("\x7f", Chr(8));

  std::mt19937 random(437);
  for (int round = 0; round < 20; ++round) {
    std::string stream;
    Reports expected;
    for (int i = 0; i < 300; ++i) {
      const auto& [bytes, report] = vocabulary[random() % vocabulary.size()];
      stream += bytes;
      expected.push_back(report);
    }
    KeyDecoder decoder(xterm);
    Reports got;
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t piece = 1 + random() % 7;
      decoder.Feed(std::string_view(stream).substr(at, piece), 0ms);
      at += piece;
      for (auto& r : Drain(decoder)) got.push_back(r);
    }
    ASSERT_EQ(got, expected) << "round " << round;
  }
}

}  // namespace
}  // namespace vardolin::terminal
