/*
 * Applies a skin script to a window: ApplySkin parses it with TConfFile, reports parse errors
 * according to the context's mode, finds the target window and hands each entry to a SkinRun.
 * SkinRun reads each entry's "name" key. It sends "property" entries to the window itself and
 * "defined" entries both to the main-window bitmaps and to the window's control of that name,
 * honouring keys by the control's type. Pictures come from the shared cache when the context has
 * one, otherwise straight from the skin folder.
 */
#include "core/skin/skin_applier.h"

#include <QApplication>
#include <QWidget>

#include "core/config/data_folders.h"
#include "core/skin/conf_file.h"
#include "core/skin/skin_picture.h"
#include "core/skin/skin_picture_cache.h"
#include "platform/text.h"
#include "platform/colors.h"
#include "platform/widgets/form_look.h"
#include "platform/widgets/image.h"
#include "platform/widgets/label.h"
#include "platform/widgets/panel.h"
#include "platform/widgets/scroll_box.h"

namespace core {

platform::Align AlignFromName(std::string_view text)
{
    const std::string upper = platform::UpperCase(text);
    if (upper == "ALCLIENT")
        return platform::Align::Client;
    if (upper == "ALTOP")
        return platform::Align::Top;
    if (upper == "ALBOTTOM")
        return platform::Align::Bottom;
    if (upper == "ALLEFT")
        return platform::Align::Left;
    if (upper == "ALRIGHT")
        return platform::Align::Right;
    return platform::Align::None;
}

namespace {

QWidget* findForm(const std::string& formName)
{
    // Returns the first top-level window whose object name matches without regard to case; later
    // matches are ignored.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (platform::SameText(platform::ToUtf8(w->objectName()), formName))
            return w;
    return nullptr;
}

QWidget* findComponent(QWidget* form, const std::string& name)
{
    // An entry without a "name" key gives an empty name, so it matches nothing rather than an
    // unnamed child.
    if (name.empty())
        return nullptr;
    // findChildren searches all descendants, not only direct children, so controls inside panels
    // are reached too.
    const auto children = form->findChildren<QWidget*>();
    for (QWidget* w : children)
        if (platform::SameText(platform::ToUtf8(w->objectName()), name))
            return w;
    return nullptr;
}

// Runs one script over its window.
class SkinRun {
public:
    // Keeps references only; formName, conf and context must outlive the run, which they do inside
    // ApplySkin.
    SkinRun(const std::string& formName, const TConfFile& conf, QWidget* form, const SkinContext& context)
        : m_formName(formName), m_conf(conf), m_form(form), m_context(context)
    {
    }

    void applyEntry(int i)
    {
        std::string name;
        m_conf.ValueOf(i, "name", name);
        const std::string& entryName = m_conf.EntryName(i);
        if (entryName == "property") {
            if (m_form)
                applyProperty(i, name);
        } else if (entryName == "defined") {
            // Done whether or not a form was found, so a script whose window is missing still sets
            // the contact-list pictures.
            applyMainWindowBitmap(i, name);
            if (m_form)
                if (QWidget* component = findComponent(m_form, name))
                    applyDefined(i, component);
        }
    }

private:
    std::string value(int i, const std::string& key) const
    {
        std::string v;
        m_conf.ValueOf(i, key, v);
        return v;
    }

    QImage picture(const std::string& path) const
    {
        if (m_context.pictures)
            return m_context.pictures->picture(m_context.skinFolder, path);
        return LoadSkinPicture(m_context.skinFolder, path);
    }

    void setBrush(const std::string& path) const
    {
        // With a cache, both the picture and its pixmap come from it; without one, only a freshly
        // loaded picture is passed.
        if (m_context.pictures)
            platform::SetFormBrushBitmap(m_form, m_context.pictures->picture(m_context.skinFolder, path),
                                         m_context.pictures->pixmap(m_context.skinFolder, path));
        else
            platform::SetFormBrushBitmap(m_form, picture(path));
    }

    void applyProperty(int i, const std::string& name)
    {
        // Every key is visited, but value and IntValueOf return the first key of that name, so a
        // repeated key applies its first value again.
        for (const std::string& key : m_conf.EntryKeys(i)) {
            if (name == "alphablend") {
                // Only "true" in exact case turns blending on; any other value leaves it as it was
                // and never turns it off.
                if (key == "enabled" && value(i, key) == "true")
                    platform::SetAlphaBlend(m_form, true);
                else if (key == "value")
                    platform::SetAlphaBlendValue(m_form, m_conf.IntValueOf(i, key));
            } else if (name == "position") {
                if (key == "left")
                    m_form->move(m_conf.IntValueOf(i, key), m_form->y());
                else if (key == "top")
                    m_form->move(m_form->x(), m_conf.IntValueOf(i, key));
            } else if (name == "background") {
                if (key == "color")
                    platform::SetFormColor(m_form, platform::StringToColor(value(i, key)));
                else if (key == "image")
                    setBrush(value(i, key));
            }
        }
    }

    void applyMainWindowBitmap(int i, const std::string& name)
    {
        if (!m_context.mainWindow)
            return;
        SkinBitmaps& b = m_context.mainWindow->bitmaps;
        const std::string upper = platform::UpperCase(name);
        // Compared upper-cased, so the script's name may be in any case; names outside these five
        // set nothing.
        QImage* target = upper == "LISTITEMBG"           ? &b.ListItemBg
                         : upper == "LISTITEMBGON"       ? &b.ListItemBgOn
                         : upper == "CONTACTONLINE"      ? &b.ContactOnline
                         : upper == "CONTACTOFFLINE"     ? &b.ContactOffline
                         : upper == "LISTGROUPSEPARATOR" ? &b.ListGroupSeparator
                                                         : nullptr;
        if (!target)
            return;
        const std::string bitmap = value(i, "bitmap");
        // An empty or absent "bitmap" keeps whatever picture an earlier script set.
        if (!bitmap.empty())
            *target = picture(bitmap);
    }

    // Keys every stand-in control takes.
    bool applyCommon(int i, const std::string& key, QWidget* control)
    {
        // Returns true when the key was taken here, so the type-specific branches below skip it.
        if (key == "align")
            platform::SetAlign(control, AlignFromName(value(i, key)));
        else if (key == "width")
            platform::SetWidth(control, m_conf.IntValueOf(i, key));
        else if (key == "height")
            platform::SetHeight(control, m_conf.IntValueOf(i, key));
        else
            return false;
        return true;
    }

    void applyDefined(int i, QWidget* component)
    {
        const platform::StringList keys = m_conf.EntryKeys(i);
        // The types are tried in this order and a control gets only the first match; controls of
        // any other type are left unchanged.
        if (auto* image = qobject_cast<platform::Image*>(component)) {
            for (const std::string& key : keys) {
                if (applyCommon(i, key, image))
                    continue;
                if (key == "bitmap") {
                    image->setPicture(picture(value(i, key)));
                } else if (key == "transparentcolor") {
                    image->setTransparentColor(platform::StringToColor(value(i, key)));
                } else if (key == "stretch-redraw") {
                    // Only the main window's own script (form name "MainFrm" in any case) records
                    // the image; the image then stops stretching itself, so the main window can
                    // stretch it on each resize.
                    if (platform::UpperCase(m_formName) == "MAINFRM" && m_context.mainWindow)
                        m_context.mainWindow->stretchList.add(platform::ToUtf8(image->objectName()));
                    image->setStretch(false);
                } else if (key == "stretch") {
                    image->setStretch(IsTrueString(value(i, key)));
                } else if (key == "transparent") {
                    image->setTransparent(IsTrueString(value(i, key)));
                }
            }
        } else if (qobject_cast<platform::Panel*>(component)) {
            for (const std::string& key : keys)
                applyCommon(i, key, component);
        } else if (auto* box = qobject_cast<platform::ScrollBox*>(component)) {
            for (const std::string& key : keys) {
                // A key taken by applyCommon is never treated as "bitmap", and any key other than
                // "bitmap" is ignored here.
                if (!applyCommon(i, key, box) && key == "bitmap")
                    box->setBrushBitmap(picture(value(i, key)));
            }
        } else if (auto* label = qobject_cast<platform::Label*>(component)) {
            for (const std::string& key : keys) {
                if (applyCommon(i, key, label))
                    continue;
                if (key == "caption")
                    label->setCaption(platform::FromUtf8(value(i, key)));
                else if (key == "transparent")
                    label->setTransparent(IsTrueString(value(i, key)));
            }
        }
    }

    const std::string& m_formName;
    const TConfFile& m_conf;
    QWidget* m_form;
    const SkinContext& m_context;
};

void report(const SkinContext& context, const std::string& text)
{
    // Without a console callback the text is dropped.
    if (context.console)
        context.console(text);
}

} // namespace

bool ApplySkin(const std::string& formName, const QString& scriptPath, QWidget* form, const SkinContext& context)
{
    // The mode decides how failures surface: at start-up they raise or end the program, at run
    // time they go to the console and the call returns.
    const bool runTime = context.mode == SkinContext::Mode::RunTime;
    TConfFile conf(scriptPath);
    platform::StringList errors;
    try {
        errors = conf.Parse();
    } catch (const platform::Exception& e) {
        // At start-up a parse exception, such as a missing file, goes on to the caller untouched.
        if (!runTime)
            throw;
        report(context, e.message());
        return false;
    }
    if (!errors.empty()) {
        for (const std::string& error : errors) {
            if (runTime)
                report(context, error);
            else if (context.messageBox)
                context.messageBox(error);
        }
        if (!runTime && context.terminate)
            context.terminate();
        return false;
    }

    // An explicit form wins over the lookup by name; target may still be null, and then only the
    // main-window bitmaps are applied.
    QWidget* target = form ? form : findForm(formName);
    SkinRun run(formName, conf, target, context);
    for (int i = 0; i < conf.Count(); ++i) {
        // At start-up the first failing entry raises out of ApplySkin and the later entries are
        // not applied.
        if (!runTime) {
            run.applyEntry(i);
            continue;
        }
        try {
            run.applyEntry(i);
        } catch (const std::exception& e) {
            // The statement number is 1-based, so the third entry (i = 2) is reported as
            // "statement 3".
            report(context, "Skin " + platform::ToUtf8(scriptPath) + ", statement " + std::to_string(i + 1) + ": " +
                                e.what());
        }
    }
    return true;
}

} // namespace core
