/*
 * Reduces a picture to an 8-bit paletted image. It checks the parameters, reads the source as
 * 24-bit rows and picks or builds the target palette. It then pairs that palette with a colour
 * lookup and a ditherer and writes each mapped row through a DIB writer, whose destruction
 * produces the result.
 */
#include "gif/reduce/reduce_color_depth.h"

#include <algorithm>
#include <memory>

#include "gif/core/gif_exception.h"
#include "gif/reduce/color_lookup.h"
#include "gif/reduce/color_quantizer.h"
#include "gif/reduce/dib.h"
#include "gif/reduce/dither_engine.h"
#include "gif/reduce/palette.h"

namespace gif {

namespace {

std::unique_ptr<TDitherEngine> makeDitherer(std::uint8_t mode, int width, TColorLookup& lookup)
{
    switch (mode) {
    case dmNearest: return std::make_unique<TDitherEngine>(width, lookup);
    case dmFloydSteinberg: return std::make_unique<TFloydSteinbergDitherer>(width, lookup);
    case dmStucki: return std::make_unique<TStuckiDitherer>(width, lookup);
    case dmSierra: return std::make_unique<TSierraDitherer>(width, lookup);
    case dmJaJuNI: return std::make_unique<TJaJuNiDitherer>(width, lookup);
    case dmSteveArche: return std::make_unique<TSteveArcheDitherer>(width, lookup);
    case dmBurkes: return std::make_unique<TBurkesDitherer>(width, lookup);
    default: return nullptr;
    }
}

} // namespace

QImage ReduceColorDepth(const QImage& bitmap, std::uint8_t reduction, std::uint8_t ditherMode,
                        const HPALETTE& palette, int reductionBits)
{
    // The parameters are checked before any palette is made or any pixel is read.
    if (reduction > rmPalette || ditherMode > dmBurkes)
        Error("Invalid reduction method");
    if (reduction == rmQuantize && (reductionBits < 1 || reductionBits > 8))
        Error("Invalid reduction method");
    // Reduction 0 returns before the empty-picture check below, so it is never turned into a null
    // result by it.
    if (reduction == rmNone)
        return bitmap.convertToFormat(QImage::Format_RGB888);
    QImage result;
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return result;
    QImage source = bitmap;
    TDIBReader reader(source, TPixelFormat::pf24bit);

    HPALETTE target;
    switch (reduction) {
    case rmWindows20: target = MakePaletteHandle(StockDefaultPalette()); break;
    case rmWindows256: target = CreateHalftonePalette(); break;
    case rmWindowsGray: target = CreateFourGrayPalette(); break;
    case rmMonochrome: target = CreateMonochromePalette(); break;
    case rmGrayScale: target = CreateGrayScalePalette(); break;
    case rmNetscape: target = MakeWebPalette(); break;
    case rmQuantize: {
        // ReductionBits sets the palette size: 4 bits ask for 1 << 4 = 16 colours.
        target = CreateOptimizedPaletteFromSingleBitmap(reader, 1 << reductionBits, 8, false);
        break;
    }
    case rmQuantizeWindows: {
        TDIBReader second(source, TPixelFormat::pf24bit);
        target = CreateOptimizedPaletteFromSingleBitmap(second, 256, 8, true);
        break;
    }
    case rmPalette: target = palette; break;
    default: break;
    }

    std::unique_ptr<TColorLookup> lookup;
    switch (reduction) {
    case rmMonochrome: lookup = std::make_unique<TMonochromeLookup>(); break;
    case rmGrayScale: lookup = std::make_unique<TGrayScaleLookup>(); break;
    case rmNetscape: lookup = std::make_unique<TNetscapeColorLookup>(); break;
    case rmQuantize: lookup = std::make_unique<TFastColorLookup>(target); break;
    // Every other method, rmPalette included, searches the target palette with the slow lookup.
    default: lookup = std::make_unique<TSlowColorLookup>(target); break;
    }
    if (lookup->Colors() == 0)
        return result;

    // Every mode that passed the range check at the top has a case in makeDitherer, so the engine
    // is never null here.
    std::unique_ptr<TDitherEngine> ditherer = makeDitherer(ditherMode, reader.Width(), *lookup);
    {
        // The writer fills result only when it is destroyed at the end of this block, so the
        // return comes after the block.
        TDIBWriter writer(result, TPixelFormat::pf8bit, reader.Width(), reader.Height(), target);
        for (int y = 0; y < reader.Height(); ++y) {
            const std::uint8_t* src = reader.GetScanline(y);
            std::uint8_t* dst = writer.GetScanline(y);
            // Dither advances the column, so the loop runs until the ditherer leaves the row: at
            // width 3, row 0 visits 0, 1, 2 and stops at 3, and row 1 visits 2, 1, 0 and stops at
            // -1.
            for (int x = ditherer->Column(); x >= 0 && x < reader.Width(); x = ditherer->Column()) {
                std::uint8_t r, g, b;
                // Reader rows are blue, green, red, so the red byte is at 3 * x + 2.
                dst[x] = ditherer->Dither(src[3 * x + 2], src[3 * x + 1], src[3 * x], r, g, b);
            }
            ditherer->NextLine();
        }
    }
    return result;
}

} // namespace gif
