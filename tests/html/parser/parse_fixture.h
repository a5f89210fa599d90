#pragma once
// Whole documents parsed into a document root, and the root written back as a compact text
// of its sections, so a test states the structure it expects in one line:
//   p(text)       a paragraph (p2 at list level 2; @c / @r centred / right aligned)
//   _             a paragraph space          h1 .. h6, h0   a heading space
//   hr            a rule                     pre(text)      a preformatted line
//   ul1(text)     a bullet item at level 1 (ulp: plain)     dl0(text)  a definition entry
//   ol1:a3(text)  an ordered item at level 1, style "a", number 3
//   table[tr{td(...)td(...)}tr{...}cap(...)]   a table: rows of cells, each cell's sections
// In text, "~" is a non-breaking space, "#" an image, "$" a form control.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../document/document_fixture.h"
#include "html/document/section_list.h"
#include "html/parser/html_document_parse.h"
#include "html/parser/html_parser.h"
#include "html/sections/block_sections.h"
#include "html/sections/list_items.h"
#include "html/sections/preformatted.h"
#include "html/sections/section.h"
#include "html/sections/table.h"
#include "html/utils/run_text.h"

namespace parsetest {

inline std::string SectionText(const html::TSection& s)
{
    std::string out;
    for (char32_t c : s.Buff) {
        switch (c) {
        case html::NbSpaceChar: out += '~'; break;
        case html::ImgChar: case html::NbImgChar: out += '#'; break;
        case html::FmCtlChar: case html::NbFmCtlChar: out += '$'; break;
        default: html::AppendUtf8(out, c); break;
        }
    }
    return out;
}

std::string Describe(const html::TCell& cell);

inline std::string DescribeSection(const html::TSectionBase& base)
{
    using namespace html;
    if (auto* pre = dynamic_cast<const TPreFormated*>(&base))
        return "pre(" + SectionText(*pre) + ")";
    if (auto* ol = dynamic_cast<const TOListItem*>(&base))
        return "ol" + std::to_string(ol->ListLevel) + ":" + std::string(1, ol->ListStyleType) +
               std::to_string(ol->ListNumb) + "(" + SectionText(*ol) + ")";
    if (auto* dl = dynamic_cast<const TDListItem*>(&base))
        return "dl" + std::to_string(dl->ListLevel) + "(" + SectionText(*dl) + ")";
    if (auto* ul = dynamic_cast<const TUListItem*>(&base))
        return std::string(ul->Plain ? "ulp" : "ul") + std::to_string(ul->ListLevel) + "(" + SectionText(*ul) + ")";
    if (auto* p = dynamic_cast<const TSection*>(&base)) {
        std::string s = "p";
        if (p->ListLevel)
            s += std::to_string(p->ListLevel);
        if (p->Justify == 2)
            s += "@c";
        else if (p->Justify == 3)
            s += "@r";
        return s + "(" + SectionText(*p) + ")";
    }
    if (dynamic_cast<const TEmptyParagraph*>(&base))
        return "p()";
    if (dynamic_cast<const TParagraphSpace*>(&base))
        return "_";
    if (auto* h = dynamic_cast<const THeadingSpace*>(&base))
        return "h" + std::to_string(h->HeadingLevel);
    if (dynamic_cast<const THorzLine*>(&base))
        return "hr";
    if (auto* t = dynamic_cast<const ThtmlTable*>(&base)) {
        std::string s = "table[";
        for (const auto& row : t->Rows) {
            s += "tr{";
            for (int i = 0; i < row->Count(); ++i)
                if (TCellObj* c = row->Items(i))
                    s += "td(" + Describe(*c->Cell) + ")";
            s += "}";
        }
        if (t->Caption && t->Caption->Cell->Count() > 0)
            s += std::string(t->CaptionOnTop ? "cap(" : "capb(") + Describe(*t->Caption->Cell) + ")";
        return s + "]";
    }
    return "?";
}

inline std::string Describe(const html::TCell& cell)
{
    std::string out;
    for (const auto& s : cell) {
        if (!out.empty())
            out += ' ';
        out += DescribeSection(*s);
    }
    return out;
}

// A document root with a parser and records of what the parse reported.
class Parsed {
public:
    doctest::Document Doc;
    html::THtmlParser Parser;
    std::vector<std::pair<std::string, html::TSectionBase*>> Anchors;
    std::vector<std::string> Events; // meta, sound and script calls, as text
    std::string Text;                // the document (kept alive for the parse)
    bool WithCallbacks = true;

    html::TSectionList& List() { return *Doc.List; }

    void Html(std::string doc)
    {
        Text = std::move(doc);
        html::TMetaType meta;
        html::TSoundType sound;
        if (WithCallbacks) {
            meta = [this](QObject*, const std::string& h, const std::string& n, const std::string& c) {
                Events.push_back("meta:" + h + "|" + n + "|" + c);
            };
            sound = [this](QObject*, const std::string& src, int loop, bool stop) {
                Events.push_back("sound:" + src + "|" + std::to_string(loop) + (stop ? "|stop" : ""));
            };
            Doc.List->ScriptEvent = [this](QObject*, const std::string& n, const std::string& l, const char* s) {
                Events.push_back("script:" + n + "|" + l + "|" + s);
            };
        }
        html::ParseHtmlText(Parser, Text, Doc.List.get(), meta, sound, nullptr, sink());
    }
    void Plain(std::string doc)
    {
        Text = std::move(doc);
        html::ParsePlainText(Parser, Text, Doc.List.get(), sink());
    }
    std::string Structure() { return Describe(*Doc.List); }

    // The paragraphs of the root, in order (not those inside tables).
    std::vector<html::TSection*> Paragraphs()
    {
        std::vector<html::TSection*> out;
        for (const auto& s : *Doc.List)
            if (auto* p = dynamic_cast<html::TSection*>(s.get()))
                out.push_back(p);
        return out;
    }

private:
    html::TAnchorSink sink()
    {
        return [this](const std::string& name, html::TSectionBase* s) { Anchors.emplace_back(name, s); };
    }
};

} // namespace parsetest
