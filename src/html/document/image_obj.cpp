/*
 * Lays out, draws and hit-tests the document's inline images. The constructor reads the IMG
 * attributes into requested sizes, alignment, spacing and map settings. LayoutContent fetches the
 * picture on the first layout and sets the box size, adding a 2-pixel border when the image sits
 * in a link run. Draw positions the image by alignment, records DrawX and DrawY for hit tests, and
 * paints the picture or a placeholder with its ALT text, then the border. A source still loading
 * waits in the owner's pending list until ReplaceImage installs the picture; TImageObjList answers
 * position and point queries over a paragraph's images.
 */
#include "html/document/image_obj.h"

#include <algorithm>
#include <cstdlib>

#include <QPainter>

#include "html/document/font_obj.h"
#include "html/document/my_font.h"
#include "html/document/section_list.h"
#include "html/images/image_cache.h"
#include "html/images/image_loading.h"
#include "html/images/viewer_resources.h"
#include "html/utils/html_helpers.h"
#include "html/utils/map_item.h"
#include "html/utils/transparency.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/text_metrics.h"

namespace html {

namespace {

constexpr int kMaxHSpace = 40;
constexpr int kMaxVSpace = 40;
constexpr int kFloatMargin = 5;
constexpr int kPlaceholderIcon = 24;
// No side of an image is laid out larger, so sizes and their border stay far from overflow.
constexpr int kMaxImageSide = 32000;

// The absolute value is taken in long long, so the most negative int doesn't overflow, then
// capped: -60 with limit 40 gives 40.
int clampedAbs(int value, int limit)
{
    const long long a = std::llabs(static_cast<long long>(value));
    return int(std::min<long long>(a, limit));
}

// The small font that the ALT text is both measured and drawn in.
QFont altFont()
{
    TMyFont f;
    f.SetName("Arial");
    f.SetSize(8);
    return f.ToQFont();
}

} // namespace

TImageObj::TImageObj(TSectionList* AOwner, int APosition, const TAttributeList& L) : Position(APosition), Owner(AOwner)
{
    bool hspaceGiven = false;
    for (const auto& a : L) {
        switch (a->Which) {
        case AttrSymb::Src:
            Source = platform::Trim(a->Name);
            break;
        case AttrSymb::Alt:
            Alt = a->Name;
            break;
        case AttrSymb::Align: {
            const std::string s = platform::UpperCase(a->Name);
            // Alignment words are compared upper-cased; an unknown word keeps the current
            // alignment.
            if (s == "TOP")
                Alignment = ATop;
            else if (s == "MIDDLE" || s == "ABSMIDDLE")
                Alignment = AMiddle;
            else if (s == "LEFT")
                Alignment = ALeft;
            else if (s == "RIGHT")
                Alignment = ARight;
            break;
        }
        case AttrSymb::Height:
            // Heights below 1 become 1.
            RequestedHeight = std::max(1, a->Value);
            break;
        case AttrSymb::Width:
            // A percent width counts only from 1 to 100; 150% leaves RequestedWidth as it was.
            if (a->Name.find('%') == std::string::npos) {
                // A negative width is no width at all.
                RequestedWidth = std::max(0, a->Value);
            } else if (a->Value >= 1 && a->Value <= 100) {
                RequestedWidth = a->Value;
                WidthIsPercent = true;
            }
            break;
        case AttrSymb::HSpace:
            HSpace = clampedAbs(a->Value, kMaxHSpace);
            hspaceGiven = true;
            break;
        case AttrSymb::VSpace:
            VSpace = clampedAbs(a->Value, kMaxVSpace);
            break;
        case AttrSymb::Border:
            NoBorder = a->Value == 0;
            break;
        case AttrSymb::Transp:
            Transparent = true;
            break;
        case AttrSymb::IsMap:
            IsMap = true;
            break;
        case AttrSymb::UseMap: {
            UseMap = true;
            std::string name = platform::UpperCase(platform::Trim(a->Name));
            // A leading # is dropped unless it is the whole name: #NAV becomes NAV.
            if (name.size() > 1 && name[0] == '#')
                name.erase(0, 1);
            MapName = name;
            break;
        }
        case AttrSymb::Active:
            HoverOnly = true;
            break;
        default:
            break;
        }
    }
    // When HSPACE was not given and IsFloating holds, the side margin is 5 pixels.
    if (!hspaceGiven && IsFloating())
        HSpace = kFloatMargin;
}

TImageObj::~TImageObj()
{
    if (Owner) {
        Owner->ImageDestroyed(this);
        // The cache usage is given back only when fetch recorded a key.
        if (!m_cacheKey.empty())
            Owner->Resources().Cache().DecUsage(m_cacheKey);
    }
}

void TImageObj::fetch()
{
    const std::string expanded = Owner->ExpandImageName(Source);
    // The upper-cased name keys the pending list, while the fetch below uses the expanded name as
    // it is.
    Source = platform::UpperCase(expanded);
    if (Owner->IsPending(Source)) {
        // Another image already waits for this source: this one waits with it, so it gets the
        // picture too when it arrives.
        Image = Picture(Owner->Resources().DefaultBitmap());
        Mask = QImage();
        m_placeholder = true;
        Owner->AddPendingImage(Source, this);
        return;
    }
    int transp = Transparent ? 1 : 0;
    bool fromCache = false, delay = false;
    QImage mask;
    Picture pic = Owner->FetchImageBitmap(expanded, transp, fromCache, delay, mask);
    if (!pic.IsNull())
        m_cacheKey = ImageCacheKey(expanded);
    if (TViewerGIFImage* gif = pic.Gif()) {
        // A GIF from the cache is copied so this image animates its own frames; a fresh one is
        // shared.
        std::shared_ptr<TViewerGIFImage> own = fromCache ? std::make_shared<TViewerGIFImage>(*gif) : pic.SharedGif();
        Image = Picture(own);
        Mask = QImage();
        // A hover-only GIF stays still until SetHover; the others join the owner's animation list.
        if (HoverOnly)
            own->EnableAnimation(false);
        else
            Owner->AddAnimatedImage(this);
        m_placeholder = false;
    } else if (delay) {
        Image = Picture(Owner->Resources().DefaultBitmap());
        Mask = QImage();
        m_placeholder = true;
        Owner->AddPendingImage(Source, this);
    } else if (pic.IsNull()) {
        Image = Picture(Owner->Resources().ErrorBitmap());
        Mask = Owner->Resources().ErrorBitmapMask();
        Transparent = true;
        m_placeholder = true;
    } else {
        Image = pic;
        Mask = mask;
        m_placeholder = false;
    }
}

void TImageObj::LayoutContent(int AvailableWidth, const TFontObj* FO)
{
    // The fetch happens once, on the first layout with images shown and a source given.
    if (Owner->ImagesShown) {
        if (Image.IsNull() && !Source.empty())
            fetch();
    }
    Picture shown = Image;
    bool placeholder = m_placeholder;
    if (!Owner->ImagesShown || shown.IsNull()) {
        // Not shown, or no source at all: the default picture stands in.
        shown = Picture(Owner->Resources().DefaultBitmap());
        placeholder = true;
    }
    const int naturalW = shown.Width();
    const int naturalH = shown.Height();
    if (!SizeFixed) {
        if (placeholder) {
            // A placeholder takes the requested size only when both pixel sizes are given, and
            // then keeps it.
            if (RequestedWidth > 0 && RequestedHeight > 0 && !WidthIsPercent) {
                BoxWidth = RequestedWidth;
                BoxHeight = RequestedHeight;
                SizeFixed = true;
            } else {
                BoxWidth = naturalW;
                BoxHeight = naturalH;
            }
        } else if (WidthIsPercent) {
            // A percent of the available width: 50% of 600 gives 300, and with no height a 200x100
            // picture then gets height 150.
            BoxWidth = std::max(0, platform::MulDiv(AvailableWidth, RequestedWidth, 100));
            BoxHeight = RequestedHeight > 0 ? RequestedHeight
                                            : (naturalW > 0 ? platform::MulDiv(BoxWidth, naturalH, naturalW) : naturalH);
        } else {
            if (RequestedWidth > 0 && RequestedHeight > 0) {
                BoxWidth = RequestedWidth;
                BoxHeight = RequestedHeight;
            } else if (RequestedHeight > 0) {
                BoxHeight = RequestedHeight;
                // Height only, so the width keeps the picture's aspect: height 50 on a 200x100
                // picture gives width 100.
                BoxWidth = naturalH > 0 ? platform::MulDiv(RequestedHeight, naturalW, naturalH) : naturalW;
            } else if (RequestedWidth > 0) {
                BoxWidth = RequestedWidth;
                BoxHeight = naturalW > 0 ? platform::MulDiv(RequestedWidth, naturalH, naturalW) : naturalH;
            } else {
                BoxWidth = naturalW;
                BoxHeight = naturalH;
            }
            // A real picture's size is fixed from here on, while percent widths are recomputed at
            // each layout.
            SizeFixed = true;
        }
        // A placeholder with no fixed size grows to fit the ALT text beside its 24-pixel icon.
        if (placeholder && !SizeFixed) {
            const QFont font = altFont();
            BoxWidth = std::max(BoxWidth, platform::TextWidth(font, Alt) + 2 + kPlaceholderIcon);
            BoxHeight = std::max({BoxHeight, kPlaceholderIcon, platform::TextHeight(font)});
        }
    }
    BoxWidth = std::clamp(BoxWidth, 0, kMaxImageSide);
    BoxHeight = std::clamp(BoxHeight, 0, kMaxImageSide);
    DrawnWidth = BoxWidth;
    DrawnHeight = BoxHeight;
    // Only an image inside a link run, with its border not turned off, gets the border, which adds
    // 1 pixel on each side.
    Bordered = FO && FO->IsLink() && !NoBorder;
    if (Bordered) {
        DrawnWidth += 2;
        DrawnHeight += 2;
    }
}

void TImageObj::drawPlaceholderText(QPainter& Canvas, int X, int Y, const TFontObj* FO) const
{
    // Without a link border, the placeholder gets a raised frame.
    if (!Bordered)
        RaisedRect(Owner->Background, Canvas, X, Y, X + BoxWidth - 1, Y + BoxHeight - 1, false);
    if (Alt.empty())
        return;
    Canvas.save();
    Canvas.setFont(altFont());
    const platform::TColor color = Bordered && FO ? FO->TheFont().Color() : platform::clBlack;
    Canvas.setPen(platform::ToQColor(color));
    // The ALT text wraps to the right of the icon.
    WrapText(Canvas, X + kPlaceholderIcon, Y + 4, X + BoxWidth, Y + BoxHeight, Alt);
    Canvas.restore();
}

void TImageObj::Draw(QPainter& Canvas, int X, int TopY, int YBaseline, const TFontObj* FO)
{
    int y = 0;
    switch (Alignment) {
    case ATop:
        y = TopY;
        break;
    case AMiddle:
        // Centred on the middle of the font's character cell: baseline 100, descent 4, height 16
        // and an image 20 high give y = 100 + 4 - 8 - 10 = 86.
        y = YBaseline + (FO ? FO->Descent - FO->tmHeight / 2 : 0) - DrawnHeight / 2;
        break;
    case ABottom:
        y = YBaseline - DrawnHeight;
        break;
    case ALeft:
    case ARight:
        y = TopY + VSpace;
        break;
    }
    DrawX = X;
    // DrawY is kept in document coordinates (ScrollY added) for PtInImage.
    DrawY = y + Owner->ScrollY;
    int x = X;
    // The picture is drawn inside the 1-pixel border.
    if (Bordered) {
        ++x;
        ++y;
    }
    Picture shown = Image;
    bool placeholder = m_placeholder;
    if (!Owner->ImagesShown || shown.IsNull()) {
        shown = Picture(Owner->Resources().DefaultBitmap());
        placeholder = true;
    }
    if (placeholder) {
        // The icon is drawn only when the box is at least 24 pixels each way, and its mask is used
        // only while images are shown.
        if (BoxWidth >= kPlaceholderIcon && BoxHeight >= kPlaceholderIcon && shown.Bitmap()) {
            const QImage& bmp = *shown.Bitmap();
            const QImage mask = Owner->ImagesShown ? Mask : QImage();
            if (!mask.isNull())
                FinishTransparentBitmap(Canvas, bmp, mask, x + 4, y + 4, bmp.width(), bmp.height());
            else
                Canvas.drawImage(x + 4, y + 4, bmp);
        }
        drawPlaceholderText(Canvas, x, y, FO);
    } else if (TViewerGIFImage* gif = shown.Gif()) {
        gif->Draw(Canvas, x, y, BoxWidth, BoxHeight);
        gif->Drawn = true;
    } else if (platform::TGpImage* gp = shown.GpImage()) {
        DrawGpImage(Canvas, *gp, x, y, BoxWidth, BoxHeight);
    } else if (const QImage* bmp = shown.Bitmap()) {
        if (!Mask.isNull()) {
            FinishTransparentBitmap(Canvas, *bmp, Mask, x, y, BoxWidth, BoxHeight);
        } else if (bmp->width() != BoxWidth || bmp->height() != BoxHeight) {
            Canvas.save();
            Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
            Canvas.drawImage(QRect(x, y, BoxWidth, BoxHeight), *bmp);
            Canvas.restore();
        } else {
            Canvas.drawImage(x, y, *bmp);
        }
    }
    if (Bordered) {
        Canvas.save();
        Canvas.setBrush(Qt::NoBrush);
        Canvas.setPen(QPen(platform::ToQColor(FO ? FO->TheFont().Color() : Owner->LinkColour), 0));
        // y was moved down by the border, so y - 1 is the outer top, while X was never moved.
        Canvas.drawRect(X, y - 1, DrawnWidth - 1, DrawnHeight - 1);
        Canvas.restore();
    }
}

void TImageObj::SetHover(bool Value)
{
    if (Value == m_hover)
        return;
    m_hover = Value;
    TViewerGIFImage* gif = Image.Gif();
    if (!HoverOnly || !gif)
        return;
    if (Value) {
        // A two-frame GIF shows frame 2 on hover instead of animating.
        if (gif->FrameCount() == 2) {
            gif->SelectFrame(2);
        } else {
            gif->EnableAnimation(true);
            Owner->AddAnimatedImage(this);
        }
    } else {
        // Leaving hover stops the animation and goes back to frame 1.
        gif->EnableAnimation(false);
        gif->SelectFrame(1);
        Owner->RemoveAnimatedImage(this);
    }
}

void TImageObj::ReplaceImage(Picture NewImage, QImage NewMask, bool NewTransparent)
{
    Image = std::move(NewImage);
    Mask = std::move(NewMask);
    Transparent = NewTransparent;
    m_placeholder = false;
    // The size is worked out again at the next layout, from the new picture.
    SizeFixed = false;
    if (TViewerGIFImage* gif = Image.Gif()) {
        if (HoverOnly)
            gif->EnableAnimation(false);
        else
            Owner->AddAnimatedImage(this);
    }
}

void TImageObj::PlaceFloat(IndentManager& IMgr, int Y) const
{
    // A float reserves its drawn width plus HSpace, and its drawn height plus VSpace above and
    // below.
    if (Alignment == ALeft)
        IMgr.UpdateTable(Y, DrawnWidth + HSpace, ALeft, DrawnHeight + 2 * VSpace);
    else if (Alignment == ARight)
        IMgr.UpdateTable(Y, DrawnWidth + HSpace, ARight, DrawnHeight + 2 * VSpace);
}

TImageObj* TImageObjList::FindImage(int Posn) const
{
    // Images are added at increasing positions: a binary search finds them; a list built out
    // of order is still searched whole.
    const auto it = std::lower_bound(begin(), end(), Posn, [](const auto& img, int p) { return img->Position < p; });
    // The binary search result is used only when it matches; otherwise a linear scan covers a list
    // built out of order.
    if (it != end() && (*it)->Position == Posn)
        return it->get();
    for (const auto& img : *this)
        if (img->Position == Posn)
            return img.get();
    return nullptr;
}

int TImageObjList::GetHeightAt(int Posn, AlignmentType& Align) const
{
    if (const TImageObj* img = FindImage(Posn)) {
        Align = img->Alignment;
        return img->DrawnHeight;
    }
    // -1 when no image sits at Posn.
    return -1;
}

int TImageObjList::GetWidthAt(int Posn, AlignmentType& Align, int& HSpc) const
{
    if (const TImageObj* img = FindImage(Posn)) {
        Align = img->Alignment;
        HSpc = img->HSpace;
        return img->DrawnWidth;
    }
    return -1;
}

int TImageObjList::GetImageCountAt(int Posn) const
{
    // 9999 when no image lies at or after Posn; images at 3 and 10 with Posn 4 give 6.
    int best = 9999;
    for (const auto& img : *this)
        if (img->Position >= Posn)
            best = std::min(best, img->Position - Posn);
    return best;
}

bool TImageObjList::PtInImage(int X, int Y, int& IX, int& IY, bool& AMap, TMapItem*& MapItem, TImageObj*& Image) const
{
    for (const auto& img : *this) {
        // Tested against the rectangle from the last Draw; the first image hit in list order wins.
        if (X >= img->DrawX && X < img->DrawX + img->DrawnWidth && Y >= img->DrawY && Y < img->DrawY + img->DrawnHeight) {
            Image = img.get();
            IX = X - img->DrawX;
            IY = Y - img->DrawY;
            AMap = img->IsMap;
            MapItem = nullptr;
            if (img->UseMap && img->Owner)
                MapItem = img->Owner->FindMap(img->MapName);
            return true;
        }
    }
    return false;
}

bool TImageObjList::PtInObject(int X, int Y, TImageObj*& Obj, int& IY) const
{
    int ix = 0;
    bool amap = false;
    TMapItem* map = nullptr;
    // The offset IX, the map flag and the map item are discarded.
    return PtInImage(X, Y, ix, IY, amap, map, Obj);
}

} // namespace html
