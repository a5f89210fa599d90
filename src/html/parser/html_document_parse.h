#pragma once
// The two ways a document is read into a document root: as HTML (tags, entities, forms,
// tables, lists, anchors) and as plain text (preformatted lines, nothing recognised). Both
// add to the root from the parser's side (the caller clears the root first) and leave Title,
// Base, BaseTarget and the BODY margins in the parser.
//
// Errors: EParseError "Open Comment at End of HTML File" when a "<!" construct is still open
// at the end; what was complete up to then stays in the root.

#include <string_view>

#include "html/parser/html_parser.h"

namespace html {

class TSectionBase;
class TSectionList;

// Doc must stay alive during the call. SectionList's owner is the Sender of the callbacks;
// each named anchor goes to AnchorList (may be empty) with the section that holds it.
void ParseHtmlText(THtmlParser& Parser, std::string_view Doc, TSectionList* SectionList, TMetaType MetaEvent,
                   TSoundType SoundEvent, TIncludeType IncludeEvent, TAnchorSink AnchorList);
void ParsePlainText(THtmlParser& Parser, std::string_view Doc, TSectionList* SectionList, TAnchorSink AnchorList);
// Goes on with a parse from a checkpoint that an earlier ParseHtmlText recorded (see
// THtmlParser::RecordCheckpoints), reading Doc as the text from the checkpoint's boundary on;
// what it adds to SectionList is what the earlier parse would have added had the document
// gone on with Doc there. False (nothing added) when the parse cannot go on from there.
bool ResumeHtmlText(THtmlParser& Parser, std::string_view Doc, int PositionBase, const TParserCheckpoint& From,
                    TSectionList* SectionList, TMetaType MetaEvent, TSoundType SoundEvent, TIncludeType IncludeEvent,
                    TAnchorSink AnchorList);

// The same with a sorted anchor list object (anything with AddObject(name, section)).
template <class AnchorList>
void ParseHtmlText(THtmlParser& Parser, std::string_view Doc, TSectionList* SectionList, TMetaType MetaEvent,
                   TSoundType SoundEvent, TIncludeType IncludeEvent, AnchorList* Anchors)
{
    ParseHtmlText(Parser, Doc, SectionList, std::move(MetaEvent), std::move(SoundEvent), std::move(IncludeEvent),
                  TAnchorSink([Anchors](const std::string& Name, TSectionBase* Section) {
                      if (Anchors)
                          Anchors->AddObject(Name, Section);
                  }));
}
template <class AnchorList>
void ParsePlainText(THtmlParser& Parser, std::string_view Doc, TSectionList* SectionList, AnchorList* Anchors)
{
    ParsePlainText(Parser, Doc, SectionList, TAnchorSink([Anchors](const std::string& Name, TSectionBase* Section) {
                       if (Anchors)
                           Anchors->AddObject(Name, Section);
                   }));
}

} // namespace html
