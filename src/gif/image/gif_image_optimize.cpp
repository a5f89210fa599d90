// Optimising an image: colour tables, transparency, merging, cropping and clean-up.

#include <algorithm>

#include "gif/file/application_extension.h"
#include "gif/file/comment_extension.h"
#include "gif/file/graphic_control_extension.h"
#include "gif/file/header.h"
#include "gif/file/image_list.h"
#include "gif/file/loop_extension.h"
#include "gif/file/sub_image.h"
#include "gif/file/text_extension.h"
#include "gif/image/gif_image.h"

namespace gif {

namespace {

// True when some byte of the frame's pixel data equals index, truncated to a byte; a frame without
// data never uses any index. For example, index 3 against data {0, 1, 3} gives true.
bool usesIndex(const TGIFSubImage& frame, int index)
{
    const std::uint8_t* data = frame.Data();
    return data && std::find(data, data + frame.DataSize(), std::uint8_t(index)) != data + frame.DataSize();
}

// True only for a frame with a graphic control extension whose disposal is background or previous,
// so its area is changed again after it has been shown.
bool disposes(const TGIFSubImage& frame)
{
    const TGIFGraphicControlExtension* gce = frame.GraphicControlExtension;
    return gce && (gce->Disposal() == dmBackground || gce->Disposal() == dmPrevious);
}

// Comment, plain-text and unknown application extensions always go; the loop extension stays on
// the first frame of an animation; a graphic control extension stays while it does something.
bool extensionIsUseless(const TGIFExtension& extension, const TGIFSubImage& frame, int index, int frameCount)
{
    // The class type is compared against each known extension class, so a subclass is not matched
    // by its base class's entry. Any type not listed here is kept.
    const TGIFExtensionClass kind = extension.ClassType();
    if (kind == TGIFCommentExtension::ClassInfo() || kind == TGIFTextExtension::ClassInfo())
        return true;
    if (kind == TGIFAppExtNSLoop::ClassInfo())
        return !(index == 0 && frameCount > 1);
    if (kind == TGIFApplicationExtension::ClassInfo() || kind == TGIFUnknownAppExtension::ClassInfo())
        return true;
    if (kind == TGIFGraphicControlExtension::ClassInfo()) {
        const auto& gce = static_cast<const TGIFGraphicControlExtension&>(extension);
        // A graphic control extension goes only when the frame is not transparent and waits for no
        // user input, and either has a zero delay with a disposal below background or is the
        // image's only frame. For example, a non-transparent frame of a two-frame image with delay
        // 0 and disposal none loses it.
        return !frame.Transparent && !gce.UserInput() &&
               ((gce.Delay() == 0 && gce.Disposal() < dmBackground) || frameCount == 1);
    }
    return false;
}

} // namespace

// Steps always run in the same order, whatever the bits: colour maps, transparency and disposal
// clean-up, merging, cropping, then extension clean-up. An empty image returns before any progress
// is reported.
void TGIFImage::Optimize(std::uint8_t steps, std::uint8_t reductionMethod, [[maybe_unused]] std::uint8_t ditherMethod,
                         [[maybe_unused]] int reductionBits)
{
    if (Empty())
        return;
    // Painters are stopped before frames change under them. Holding the painter-list lock keeps a
    // new painter from registering, because the painter constructor takes the same lock, until
    // optimising ends.
    StopDraw();
    std::lock_guard<std::recursive_mutex> lock(m_painters.Mutex());
    // Progress counts six units per frame, kept in 64 bits so that done * 100 cannot overflow. For
    // example, with 4 frames the total is 24, and after 6 advances the report is 25 percent. The
    // steps advance at most about five times per frame, so the clamp to 100 only guards the bound.
    const std::int64_t total = std::int64_t(Frames().Count()) * 6;
    std::int64_t done = 0;
    auto advance = [&] {
        ++done;
        Progress(this, TProgressStage::psRunning, int(std::min<std::int64_t>(done * 100 / total, 100)), false,
                 "Optimizing...");
    };
    Progress(this, TProgressStage::psStarting, 0, false, "Optimizing...");
    try {
        if (steps & ooColorMap) {
            Header().ColorMap().Optimize();
            for (int i = 0; i < Frames().Count(); ++i) {
                // A frame's local colour map is optimised only when it has entries; frames without
                // one use the header's map, which was handled just above.
                if (Frames().Items(i)->ColorMap().Count() > 0)
                    Frames().Items(i)->ColorMap().Optimize();
                advance();
            }
        }

        if (steps & ooCleanup) {
            for (int i = 0; i < Frames().Count(); ++i) {
                TGIFSubImage& frame = *Frames().Items(i);
                // The transparent flag is dropped when no pixel of the frame uses the transparent
                // index, so the flag has no visible effect.
                if (frame.Transparent && frame.GraphicControlExtension && !usesIndex(frame, frame.TransparentIndex()))
                    frame.GraphicControlExtension->SetTransparent(false);
                advance();
            }
            // Disposal becomes none when the next frame is opaque and its bounds lie entirely
            // inside this frame's bounds. The last frame is never changed here, because it has no
            // next frame.
            for (int i = 0; i + 1 < Frames().Count(); ++i) {
                TGIFSubImage& frame = *Frames().Items(i);
                const TGIFSubImage& next = *Frames().Items(i + 1);
                TRect both;
                if (disposes(frame) && !next.Transparent && IntersectRect(both, frame.BoundsRect(), next.BoundsRect()) &&
                    both == next.BoundsRect())
                    frame.GraphicControlExtension->SetDisposal(dmNone);
            }
        }

        if (steps & ooMerge) {
            // Runs from the last frame down to the second. Each frame merges with the nearest
            // earlier frame that has no graphic control extension or whose disposal is not
            // previous. When every earlier frame restores the previous picture, the frame is left
            // unmerged.
            for (int i = Frames().Count() - 1; i >= 1; --i) {
                for (int j = i - 1; j >= 0; --j) {
                    TGIFSubImage* previous = Frames().Items(j);
                    const TGIFGraphicControlExtension* gce = previous->GraphicControlExtension;
                    if (!gce || gce->Disposal() != dmPrevious) {
                        Frames().Items(i)->Merge(previous);
                        break;
                    }
                }
                advance();
            }
        }

        if (steps & ooCrop) {
            // Frames are visited backwards so that deleting one does not shift frames not yet
            // visited. Only non-empty transparent frames are cropped. The delay is read before
            // Crop, so it survives for the merge into the previous frame.
            for (int i = Frames().Count() - 1; i >= 0; --i) {
                TGIFSubImage* frame = Frames().Items(i);
                if (!frame->Empty() && frame->Transparent) {
                    const int delay = frame->GraphicControlExtension ? frame->GraphicControlExtension->Delay() : 0;
                    frame->Crop();
                    if (frame->Empty()) {
                        // A frame cropped to nothing is deleted, and its delay moves to the
                        // previous frame when that one is transparent and has a control extension.
                        // The sum is capped at 0xFFFF, the largest 16-bit delay: for example, 10 +
                        // 5 gives 15.
                        Frames().Delete(i);
                        TGIFSubImage* previous = i > 0 ? Frames().Items(i - 1) : nullptr;
                        if (previous && previous->Transparent && previous->GraphicControlExtension)
                            previous->GraphicControlExtension->SetDelay(
                                std::min(previous->GraphicControlExtension->Delay() + delay, 0xFFFF));
                    }
                }
                advance();
            }
        }

        if (steps & ooCleanup) {
            // Also runs backwards. The frame count passed in shrinks as frames go, so the loop
            // extension is judged against the frames still left. A frame that is empty and has no
            // extensions left is deleted.
            for (int i = Frames().Count() - 1; i >= 0; --i) {
                TGIFSubImage* frame = Frames().Items(i);
                TGIFExtensionList& extensions = frame->Extensions();
                for (int e = extensions.Count() - 1; e >= 0; --e)
                    if (extensionIsUseless(*extensions.Items(e), *frame, i, Frames().Count()))
                        extensions.Delete(e);
                if (frame->Empty() && extensions.Count() == 0)
                    Frames().Delete(i);
                advance();
            }
        }

        if ((steps & ooReduceColors) && reductionMethod == 9)
            Error("Invalid reduction method");
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, false, "Optimizing...");
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, false, "Optimizing...");
}

} // namespace gif
