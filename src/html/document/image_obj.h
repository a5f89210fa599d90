#pragma once
// TImageObj: an image in a paragraph, inline (top, middle, bottom) or floating left or
// right, with its picture, its requested and computed sizes and its link border.
// TImageObjList: the images of a paragraph, in text order.

#include <memory>
#include <string>

#include <QImage>

#include "html/document/viewer_object.h"
#include "html/images/picture.h"
#include "html/utils/attribute_list.h"
#include "html/utils/free_list.h"
#include "html/utils/indent_manager.h"

class QPainter;

namespace html {

class TFontObj;
class TFormControlObj;
class TMapItem;
class TSectionList;

class TImageObj : public ViewerObject {
public:
    // Reads SRC, ALT, ALIGN, HEIGHT, WIDTH, HSPACE, VSPACE, BORDER, TRANSP, ISMAP, USEMAP and
    // ACTIVE.
    TImageObj(TSectionList* AOwner, int APosition, const TAttributeList& L);
    ~TImageObj() override;

    int Position = 0;          // text index of the image's place
    int DrawnHeight = 0;       // drawn size, link border included
    int DrawnWidth = 0;
    AlignmentType Alignment = ABottom;
    int Indent = 0;            // x of a floating image, set by layout
    int HSpace = 0;
    int VSpace = 0;
    bool Hover() const { return m_hover; }
    bool HoverOnly = false;    // ACTIVE: a GIF animates only under the mouse
    int RequestedHeight = 0;   // 0 = not given
    int RequestedWidth = 0;
    bool WidthIsPercent = false;
    int BoxHeight = 0;         // computed size before the border
    int BoxWidth = 0;
    bool SizeFixed = false;
    std::string Source;        // expanded and upper-cased once loaded
    std::string Alt;
    bool NoBorder = false;
    Picture Image;
    QImage Mask;
    TSectionList* Owner;
    bool Transparent = false;
    bool IsMap = false;
    bool UseMap = false;
    bool Bordered = false;
    int DrawX = 0;             // where it was last drawn (DrawY in document rows)
    int DrawY = 0;
    std::string MapName;       // upper case, without "#"
    TFormControlObj* MyFormControl = nullptr; // an image input this image stands for

    // Fetches the picture when needed and computes BoxWidth/BoxHeight and
    // DrawnWidth/DrawnHeight for an available width, inside font run FO (nullptr: no link).
    void LayoutContent(int AvailableWidth, const TFontObj* FO);
    // Draws at X. TopY is the line's top row on the canvas, YBaseline its baseline; FO the run
    // the image sits in (colour of border and bordered alt text, metrics for MIDDLE).
    void Draw(QPainter& Canvas, int X, int TopY, int YBaseline, const TFontObj* FO);
    // Hover of an ACTIVE animated GIF: entering shows frame 2 of a two-frame GIF or starts
    // the animation; leaving stops it on frame 1.
    void SetHover(bool Value);
    // A picture that arrives for a delayed image.
    void ReplaceImage(Picture NewImage, QImage NewMask, bool NewTransparent);

    bool IsPlaceholder() const { return m_placeholder; }
    bool IsFloating() const { return Alignment == ALeft || Alignment == ARight; }
    // A left image adds a left indent from its top for DrawnHeight + 2 x VSpace rows, a
    // right image a right indent.
    void PlaceFloat(IndentManager& IMgr, int Y) const;

private:
    void fetch();
    void drawPlaceholderText(QPainter& Canvas, int X, int Y, const TFontObj* FO) const;

    bool m_hover = false;
    bool m_placeholder = false; // showing the default or error picture
    std::string m_cacheKey;     // the cache entry this image holds a use of
};

class TImageObjList : public TFreeList<TImageObj> {
public:
    // The image at a text position, or nullptr.
    TImageObj* FindImage(int Posn) const;
    // Drawn height and alignment at a position; -1 when none.
    int GetHeightAt(int Posn, AlignmentType& Align) const;
    // Drawn width, alignment and HSpace at a position; -1 when none.
    int GetWidthAt(int Posn, AlignmentType& Align, int& HSpc) const;
    // Characters from Posn to the next image at or after it; 9999 when none.
    int GetImageCountAt(int Posn) const;
    // The image under a point (document coordinates) with the point relative to it, its
    // IsMap flag and, for USEMAP, the map of that name.
    bool PtInImage(int X, int Y, int& IX, int& IY, bool& AMap, TMapItem*& MapItem, TImageObj*& Image) const;
    // The image under a point with the point's row relative to it.
    bool PtInObject(int X, int Y, TImageObj*& Obj, int& IY) const;
};

} // namespace html
