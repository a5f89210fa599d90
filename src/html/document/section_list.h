#pragma once
// TSectionList: the document root. A cell that also holds what belongs to the whole document:
// default fonts and colours, the background, forms and controls, animated images and their
// timer, the selection, image maps, hover state, and the callbacks through which the viewer
// supplies images and name expansion and receives clicks and form submissions.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QRect>

#include "html/document/cell.h"
#include "html/document/html_form.h"
#include "html/document/my_font.h"
#include "html/images/picture.h"
#include "html/utils/free_list.h"
#include "html/utils/map_item.h"
#include "platform/clock.h"
#include "platform/colors.h"
#include "platform/string_list.h"

class QObject;
class QPainter;
class QTimer;
class QWidget;

namespace html {

class SelTextCount;
class TFontObj;
class TImageObj;
class ViewerResources;

// OnImageRequest(Sender, SRC, Stream): the handler points Stream at the picture's bytes (it
// keeps them), leaves it null for none, or points it at ViewerWaitStream() for "later".
using TGetImageEvent = std::function<void(QObject* Sender, const std::string& SRC, const QByteArray*& Stream)>;
// File-name expansion of an image source.
using TExpandNameEvent = std::function<void(QObject* Sender, const std::string& SRC, std::string& Result)>;
// ONCLICK of a form control.
using TObjectClickEvent = std::function<void(QObject* Sender, ViewerObject* Obj, const std::string& OnClick)>;
// A form's submission; the handler owns Results.
using TFormSubmitCallback = std::function<void(const std::string& Action, const std::string& Target,
                                               const std::string& EncType, const std::string& Method,
                                               platform::StringList Results)>;

// OnScript(Sender, Name, Language, Script): the text of a SCRIPT element, ended by a zero.
using TScriptEvent = std::function<void(QObject* Sender, const std::string& Name, const std::string& Language,
                                        const char* Script)>;

// The stream an image request answers with when the picture comes later.
const QByteArray* ViewerWaitStream();

// An image source whose picture was delayed, with the image waiting for it (nullptr: the
// document background).
struct PendingImage {
    std::string Source;
    TImageObj* Image = nullptr;
};

class TSectionList : public TCell {
public:
    // Owner is the viewer control (the sender of callbacks); PaintPanel the widget the
    // document is drawn on and form controls live on. Pictures are cached in the resources'
    // cache (the shared ones by default); animated GIFs run on clock.
    TSectionList(QObject* AOwner, QWidget* APaintPanel, std::shared_ptr<ViewerResources> Res = nullptr,
                 platform::Clock& clock = platform::SystemClock::instance());
    ~TSectionList() override;

    int DefaultSize = 12;
    bool ImagesShown = true;
    int ScrollY = 0;
    bool ControlsToHide = false;
    int SelectionStart = -1;
    int SelectionEnd = -1;
    // Paragraphs draw a one-pixel caret at the collapsed selection.
    bool ShowDummyCaret = false;
    // A word wider than its line breaks between two characters instead of running past the
    // line's end (and it no longer widens the tables around it).
    bool BreakLongWords = false;
    // Face names are cut to this many characters.
    static constexpr std::size_t MaxFaceChars = 32;
    std::string DefaultFace = "Times New Roman";
    std::string PreformattedFace = "Courier New";
    int Charset = DEFAULT_CHARSET;
    platform::TColor DefaultColour = platform::clBtnText;
    platform::TColor VisitedColour = platform::clPurple;
    platform::TColor HoverColour = platform::clBlue;
    platform::TColor LinkColour = platform::clBlue;
    QObject* TheOwner;
    QWidget* PaintPanel;
    TGetImageEvent GetImage;
    TExpandNameEvent ExpandName;
    // The viewer's own expansion, used when ExpandName is not set.
    std::function<std::string(const std::string&)> OwnExpandName;
    TObjectClickEvent OnObjectClick;
    // Receives the SCRIPT elements of a document (none when not set).
    TScriptEvent ScriptEvent;
    // The style links are drawn with (fsUnderline, or 0 when links are shown without it).
    TFontStyles UnLine = fsUnderline;
    platform::TColor Background = platform::clBtnFace;
    std::function<void()> OnBackgroundChange;
    Picture BackgroundPicture;
    QImage BackgroundMask;
    std::string BackgroundSource;
    bool BackgroundFetched = false;
    TFreeList<ThtmlForm> Forms;
    // The animated images of the document (each once).
    const std::vector<TImageObj*>& AnimatedImages() const { return m_animated; }
    TFormSubmitCallback OnSubmitForm;
    SelTextCount* SelectionCopier = nullptr;
    int PaintBottom = 0;
    TFreeList<TMapItem> Maps;
    std::vector<TFormControlObj*> FormControls;
    std::vector<PendingImage> PendingImages;
    TFontObj* LinkUnderMouse = nullptr;
    bool HoverLinks = false;
    TImageObj* ImageUnderMouse = nullptr;
    // The link runs of the document, for marking visited links.
    std::vector<TFontObj*> LinkList;
    // The viewer's working top margin, which a table of a percentage HEIGHT leaves out of the
    // paint panel's height; the viewer keeps it current.
    int MarginHeight = 0;
    // A form control received the focus.
    std::function<void(TFormControlObj*)> OnControlEnter;

    ViewerResources& Resources() const { return *m_resources; }
    // The animation timer (nullptr until the first layout).
    QTimer* Timer() const { return m_timer.get(); }

    // Empties the document: background, forms, timer, selection, maps, animated and pending
    // images, hover state and sections.
    void Clear();
    // The document defaults; every section then updates its fonts.
    void SetFonts(const std::string& Name, const std::string& PreName, int Size, platform::TColor Color,
                  platform::TColor HotSpot, platform::TColor Visited, platform::TColor OverLink,
                  platform::TColor ABackground, bool OverLinksActive);
    void SetBackground(platform::TColor ABackground);
    // A new background image source: the old picture is forgotten and not loaded yet.
    void SetBackgroundBitmap(const std::string& Name);
    ThtmlForm* AddForm(const TAttributeList& L);

    // The picture of an image source, through the image cache, the viewer's image request or
    // the file system. See the field comments of TBitmapItem for Transparent's kinds.
    Picture FetchImageBitmap(const std::string& Name, int& Transparent, bool& FromCache, bool& Delay, QImage& Mask);
    // Fetches the background picture once per document (not an animated GIF).
    void GetBackgroundBitmap();

    int GetSelLength();
    std::string GetSelText();

    // The link, control or title under a point; also moves the hover state of links and
    // images, repainting when it changes.
    bool GetURL(int X, int Y, TUrlTarget& UrlTarg, TFormControlObj*& FormControl, std::string& ATitle);
    // The mouse left the control: hover state cleared.
    void LeaveControl();
    // A new scroll position: controls are to be placed again by the next paint.
    void SetYOffset(int Y);

    // Document layout for the client width; returns the height.
    int LayoutDocument(int Y, int Width, int& MaxWidth, int& Curs);
    // Lays out the sections from index From on, below the sections before it, which are laid
    // out for Width and leave no indents or floats behind (IndentsClearAfter of the one before
    // From): the result is what LayoutDocument gives. MaxWidth is the widest of all sections.
    int LayoutFrom(int From, int Width, int& MaxWidth, int& Curs);
    // Removes the sections [From, To) with the forms [FormFrom, FormTo) and the maps
    // [MapFrom, MapTo), which belonged to them.
    void RemoveRange(int From, int To, int FormFrom, int FormTo, int MapFrom, int MapTo);
    // Lays out the sections [From, To) again where they are, below the sections before From as
    // LayoutFrom does, leaving the sections after them as they are. Bottom and Curs: the row
    // and the text position below the last; MaxWidth the widest of them.
    void LayoutRange(int From, int To, int Width, int& Bottom, int& Curs, int& MaxWidth);
    // Moves the sections from index From on DY rows down and DCurs text positions on.
    void MoveFrom(int From, int DY, int DCurs);
    // Exchanges two sections (the document is laid out again or the two take each other's
    // place).
    void SwapSections(int A, int B);
    // Where section Index starts: its row and text position as the layout places it.
    void StartOf(int Index, int& Y, int& Curs) const;
    // Paints the part of the document in ARect.
    int Draw(QPainter& Canvas, const QRect& ARect, int ClipWidth, int X, int Y);
    // Every 50 ms: the animated images drawn by the last paint move on when due.
    void AnimationTimer();
    // Hides the form controls the last paint did not place; a focused document keeps them
    // shown, but out of sight at left -4000.
    void HideControls();

    // Used by images and controls.
    std::string ExpandImageName(const std::string& Source);
    bool IsPending(const std::string& Source) const;
    void AddPendingImage(const std::string& Source, TImageObj* Image);
    void AddAnimatedImage(TImageObj* Image);
    void RemoveAnimatedImage(TImageObj* Image);
    TMapItem* FindMap(const std::string& Name) const;
    void ImageDestroyed(TImageObj* Image);
    void FormControlDestroyed(TFormControlObj* Control);
    void InvalidatePanel();

private:
    void startAnimations();
    // Around a layout: the animation timer stops and the form controls take their sizes;
    // afterwards the animations start again and the controls hide until drawn.
    void beforeLayout();
    void afterLayout();

    std::shared_ptr<ViewerResources> m_resources;
    platform::Clock* m_clock;
    std::unique_ptr<QTimer> m_timer;
    std::vector<TImageObj*> m_animated;
    std::unordered_map<TImageObj*, std::size_t> m_animatedIndex;
    std::string m_backgroundKey; // the cache entry the background holds a use of
};

} // namespace html
