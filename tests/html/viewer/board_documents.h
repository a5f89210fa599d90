#pragma once
// Conversation documents as a conversation window builds them, made from the Default
// environment's template files with plain string code: header + records + last line + footer.
// Messages look like the formatter's output: font tags of which only the last is closed,
// emoticon pictures of the pack (full file names) and links. Shared by the viewer tests and
// the viewer benchmark.

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace boarddocs {

struct Templates {
    std::string header, footer, sent, received, notice, smallnotice, rawline, lastline;
};

// A template file's lines, each followed by CR LF (a missing file gives "").
inline std::string ReadTemplate(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::string out, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        out += line + "\r\n";
    }
    return out;
}

inline std::string ReplaceAll(std::string s, const std::string& what, const std::string& with)
{
    std::size_t at = 0;
    while ((at = s.find(what, at)) != std::string::npos) {
        s.replace(at, what.size(), with);
        at += with.size();
    }
    return s;
}

// sourceDir: the source tree (share/ below it).
inline Templates LoadDefault(const std::string& sourceDir)
{
    const std::string dir = sourceDir + "/share/quorvale/Environments/Default/";
    Templates t;
    t.header = ReadTemplate(dir + "chatheader.html");
    t.footer = ReadTemplate(dir + "chatfooter.html");
    t.sent = ReadTemplate(dir + "sentmessage.html");
    t.received = ReadTemplate(dir + "receivedmessage.html");
    t.notice = ReadTemplate(dir + "notice.html");
    t.smallnotice = ReadTemplate(dir + "smallnotice.html");
    t.rawline = ReadTemplate(dir + "rawline.html");
    t.lastline = ReadTemplate(dir + "lastline.html");
    return t;
}

inline std::string EmoticonFile(const std::string& sourceDir, const std::string& name)
{
    return sourceDir + "/share/quorvale/Emoticons/default/" + name;
}

// The HTML of message i in the formatter's shape: one or two font segments (only the last
// closed), every third message with a link, every second with an emoticon (animated ones
// among them).
inline std::string MessageHtml(const std::string& sourceDir, int i)
{
    static const char* const faces[] = {"Verdana", "Arial", "Times New Roman"};
    static const char* const colours[] = {"#000080", "#800000", "#004080", "#000000"};
    static const char* const pictures[] = {"smile.gif", "wink.gif", "cry.gif", "grin.gif", "heart.gif"};
    std::string html = "<font color=\"" + std::string(colours[i % 4]) + "\" face=\"" + faces[i % 3] +
                       "\" size=\"2\">Message number " + std::to_string(i) +
                       " of the conversation, with a few words to wrap on a narrow board ";
    if (i % 2 == 0)
        html += "<img src=\"" + EmoticonFile(sourceDir, pictures[(i / 2) % 5]) + "\" border=\"0\"> ";
    if (i % 3 == 0) {
        const std::string url = "http://example.org/page" + std::to_string(i);
        html += "see <a href=\"" + url + "\">" + url + "</a> ";
    }
    if (i % 4 == 1)
        html += "<font color=\"#008000\" face=\"Arial\" size=\"3\">and a second segment in green";
    html += "</font>";
    return html;
}

inline std::string Record(const Templates& t, int direction, const std::string& sender, const std::string& data,
                          const std::string& timestamp)
{
    std::string html = ReplaceAll(direction == 0 ? t.sent : t.received, "{SENDER}", sender);
    html = ReplaceAll(html, "{DATA}", data);
    return ReplaceAll(html, "{TIMESTAMP}", timestamp);
}

inline std::string Notice(const Templates& t, const std::string& text) { return ReplaceAll(t.notice, "{NOTICE}", text); }
inline std::string SmallNotice(const Templates& t, const std::string& text)
{
    return ReplaceAll(t.smallnotice, "{NOTICE}", text);
}
inline std::string RawLine(const Templates& t, const std::string& html) { return ReplaceAll(t.rawline, "{LINE}", html); }

inline std::string TimeStamp(int i)
{
    const int s = 9 * 3600 + i * 7;
    auto two = [](int v) { return std::string(v < 10 ? "0" : "") + std::to_string(v); };
    return two(s / 3600 % 24) + ":" + two(s / 60 % 60) + ":" + two(s % 60);
}

// Record i of a conversation: messages both ways, now and then a notice.
inline std::string ConversationRecord(const Templates& t, const std::string& sourceDir, int i, bool timestamps)
{
    if (i % 50 == 49)
        return Notice(t, "Notice number " + std::to_string(i));
    return Record(t, i % 2, i % 2 ? "peer" : "me", MessageHtml(sourceDir, i), timestamps ? TimeStamp(i) : "");
}

inline std::string Tail(const Templates& t) { return t.lastline + t.footer; }

inline std::string Conversation(const Templates& t, const std::string& sourceDir, int records, bool timestamps)
{
    std::string doc = t.header;
    for (int i = 0; i < records; ++i)
        doc += ConversationRecord(t, sourceDir, i, timestamps);
    return doc + Tail(t);
}

// A message of `bytes` bytes of words without a line break.
inline std::string LongParagraph(std::size_t bytes)
{
    static const char* const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel"};
    std::string out = "<font color=\"#000080\" face=\"Verdana\" size=\"2\">";
    std::uint32_t n = 0;
    while (out.size() < bytes) {
        out += words[n % 8];
        out += ' ';
        ++n;
    }
    return out + "</font>";
}

// A message of `runs` font segments (the formatter leaves all but the last open).
inline std::string ManyRuns(int runs)
{
    static const char* const colours[] = {"#000080", "#800000", "#008000", "#000000"};
    std::string out;
    for (int i = 0; i < runs; ++i)
        out += "<font color=\"" + std::string(colours[i % 4]) + "\" face=\"" + (i % 2 ? "Arial" : "Verdana") +
               "\" size=\"" + std::to_string(1 + i % 3) + "\">run" + std::to_string(i) + " ";
    return out + "</font>";
}

// A message of `count` animated emoticons.
inline std::string AnimatedEmoticons(const std::string& sourceDir, int count)
{
    static const char* const animated[] = {"cry.gif", "sleepy.gif", "blush.gif", "heart.gif", "wink.gif"};
    std::string out = "<font color=\"#000080\" face=\"Verdana\" size=\"2\">";
    for (int i = 0; i < count; ++i)
        out += "<img src=\"" + EmoticonFile(sourceDir, animated[i % 5]) + "\" border=\"0\"> ";
    return out + "</font>";
}

} // namespace boarddocs
