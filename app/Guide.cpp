/*
 * Explains the window to its user: tooltips and screen reader texts on the controls, a help box
 * and an about box. explainControls also adds the Help and About actions that open the boxes.
 * showHelp makes its box on first use and fills it anew at each showing, because the shortcuts in
 * helpText are read from the actions; helpBrowser and fitHelp let that text scroll on a low
 * screen. showAbout fills its box only once. The boxes are children of the window and found again
 * by object name, so no pointer to them is kept.
 */
#include "Guide.h"

#include "Licence.h"
#include "Unit1.h"

#include <QCoreApplication>
#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextBrowser>

#include <algorithm>
#include <cmath>

namespace {

// Each action's shortcut and what it does, one item of an HTML list each; those of
// listed already are left out.
QString keysOf(const QList<QAction*>& actions, const QString& where, const QList<QAction*>& listed = {})
{
    QString items;
    for (QAction* action : actions) {
        // An action on both the form and the queue would otherwise be listed twice; the form's
        // list comes first and wins.
        if (action->shortcut().isEmpty() || listed.contains(action))
            continue;
        // Shortcut and text are escaped because they go into HTML, where a key such as "<" would
        // be read as a tag. The "&" that marks a menu mnemonic is taken out before the escaping,
        // which writes "&" signs of its own.
        items += QStringLiteral("<li><b>%1</b>%2: %3</li>")
                     .arg(action->shortcut().toString(QKeySequence::NativeText).toHtmlEscaped(), where,
                          action->text().remove(QLatin1Char('&')).toHtmlEscaped());
    }
    return items;
}

// "Delete: remove from queue; Ctrl+Z: undo last batch", for a tooltip.
QString shortcutsOf(const QList<QAction*>& actions)
{
    QStringList keys;
    for (const QAction* action : actions) {
        // Plain text for a tooltip, so nothing is escaped here. Actions without a shortcut are
        // left out, and a list with none at all gives an empty string.
        if (!action->shortcut().isEmpty())
            keys += QStringLiteral("%1: %2").arg(action->shortcut().toString(QKeySequence::NativeText),
                                                 action->text().remove(QLatin1Char('&')).toLower());
    }
    return keys.join(QStringLiteral("; "));
}

// Puts the help together as HTML: first the shortcuts read from the actions, then the fixed keys
// that no action stands for, all set as list items into the one %1 of the page. The fixed text
// describes rows, colours and conversions by their wording elsewhere in the window, so a change
// there needs one here too.
QString helpText(const TForm1& form)
{
    // The form's and the queue's own shortcuts are read from their actions, so that a
    // shortcut added to either is listed too.
    QString keys = keysOf(form.actions(), {}) + keysOf(form.ListBox1->actions(), QCoreApplication::translate("Guide", " (in the queue)"), form.actions());
    keys += QCoreApplication::translate("Guide", "<li><b>Enter</b>: presses the focused button; in the folder list, opens the folder</li>"
        "<li><b>Backspace</b> (in the folder list): goes up one folder; typing a folder's first letters finds it</li>"
        "<li><b>Ctrl+click</b>, <b>Shift+click</b> (in the file list): select several files</li>"
        "<li>Drop a folder on the folder list to open it, files or folders on the queue to queue them</li>");
    return QCoreApplication::translate("Guide", "<h3>Renaming tiles into UDIM names</h3>"
               "<p>Pick the conversion in the box at the top left, open a folder, queue files with "
               "<b>Add selected</b> or <b>Add all</b>, check the queue, and press <b>Batch rename!</b>. "
               "Nothing moves before that, and a rename never replaces a file.</p>"
               "<h4>Keys</h4><ul>%1</ul>"
               "<h4>The queue's rows</h4><ul>"
               "<li><b>→ new name</b>: the file will be renamed to it</li>"
               "<li>In a quieter colour: left alone as <i>not a tile name</i>, or as a <i>repeat</i> of an "
               "earlier entry</li>"
               "<li>In orange: a conflict, left alone and kept queued: <i>same new name as</i> another queued "
               "file, the new name <i>exists</i>, <i>another name of this file</i> (a hard link), the "
               "<i>new name too long</i> for the volume, the file is <i>no longer there</i>, or its folder "
               "cannot be read</li>"
               "<li>In orange too: <i>this set has a tile in column u0: its names are 0-based (ZBrush)</i>, "
               "or <i>no tile in row v0 or column u0: its names are 1-based (Modo)</i>: the set's own names "
               "show the other way of counting u and v, so none of its files is renamed until the "
               "conversion starts from that way (or <i>From any u/v to Mari</i> takes each set as "
               "its names show). <i>Rename this set all the same…</i> in the queue's menu renames it as the "
               "direction box says, once you say yes</li></ul>"
               "<p>The review of the batch (Ctrl+R) lists every queued file with its folder, new name and "
               "status, sorted and filtered; the files the last batch could not rename are shown there "
               "as <i>failed</i>, with the reason, until the next batch.</p>"
               "<p>Hover a row for its folder and the whole reason. The line at the top right sums the queue up.</p>"
               "<h4>The tile map</h4><ul>"
               "<li>Green: will be renamed</li>"
               "<li>Red: left alone, because of a conflict over the new name</li>"
               "<li>Amber: gone, or its folder cannot be read</li>"
               "<li>Blue: a file of the folder shown, not queued</li>"
               "<li>Dark: a hole, no file for that tile</li></ul>"
               "<p>UDIM numbers look like frame numbers: render.1001.exr may be a frame, not a tile.</p>")
        .arg(keys);
}

} // namespace

// Expects the form's controls to exist and the queue's actions to be on it already, as the queue's
// tooltip lists their shortcuts once and does not follow later changes. To be called once for a
// form: a second call would add Help and About again, and Qt triggers neither of two actions that
// share a shortcut in the same window.
void explainControls(TForm1& form)
{
    // The name is only marked for translation in the table and translated in the loop below; the
    // tip is translated already, since the queue's is joined from several pieces. An empty tip
    // means that the control's tooltip is left alone.
    struct Explained {
        QWidget* control;
        const char* name;
        QString tip;
    };
    const QString queueKeys = shortcutsOf(form.ListBox1->actions());
    const Explained controls[] = {
        {form.ComboBox1, QT_TRANSLATE_NOOP("Guide", "Conversion"), QCoreApplication::translate("Guide", "The conversion: which tile names become which")},
        {form.Label1, QT_TRANSLATE_NOOP("Guide", "Conversion example"), {}},
        {form.DriveComboBox1, QT_TRANSLATE_NOOP("Guide", "Volume"), QCoreApplication::translate("Guide", "The volume to browse")},
        {form.DirectoryListBox1, QT_TRANSLATE_NOOP("Guide", "Folders"),
         QCoreApplication::translate("Guide", "Folders: double-click or Enter opens one, Backspace goes up, typing finds one by its first "
                        "letters; F5 reads them again; drop a folder here to open it")},
        {form.FileListBox1, QT_TRANSLATE_NOOP("Guide", "Files"),
         QCoreApplication::translate("Guide", "The folder's files: Ctrl+click and Shift+click select several; F5 reads them again")},
        // The preview's lines take the whole path as their tooltip.
        {form.Label2, QT_TRANSLATE_NOOP("Guide", "Focused file"), {}},
        {form.Label3, QT_TRANSLATE_NOOP("Guide", "Becomes"), {}},
        {form.Label4, QT_TRANSLATE_NOOP("Guide", "New name"), {}},
        {form.Button2, QT_TRANSLATE_NOOP("Guide", "Add selected"), QCoreApplication::translate("Guide", "Queues the selected files (Enter when focused)")},
        {form.Button3, QT_TRANSLATE_NOOP("Guide", "Add all"), QCoreApplication::translate("Guide", "Queues every file of the folder (Enter when focused)")},
        {form.ListBox1, QT_TRANSLATE_NOOP("Guide", "Queue"),
         QCoreApplication::translate("Guide", "The queue: each file and its new name, or why it is left alone; hover a row for more. ")
             + queueKeys + QCoreApplication::translate("Guide", ". Drop files or folders here to queue them; right-click for more")},
        {form.Button4, QT_TRANSLATE_NOOP("Guide", "Clear selected"),
         QCoreApplication::translate("Guide", "Takes the selected entries off the queue (Delete in the queue; Enter when focused)")},
        {form.Button5, QT_TRANSLATE_NOOP("Guide", "Clear list"), QCoreApplication::translate("Guide", "Empties the queue (Enter when focused)")},
        {form.Button1, QT_TRANSLATE_NOOP("Guide", "Batch rename"),
         QCoreApplication::translate("Guide", "Renames the queued files as their rows say (Enter when focused); Ctrl+Z undoes it")},
        {form.SummaryLabel, QT_TRANSLATE_NOOP("Guide", "Summary"), {}},
        {form.TileMapButton, QT_TRANSLATE_NOOP("Guide", "Tile map"), {}},
    };
    for (const Explained& explained : controls) {
        // A label tells a screen reader its text; what it is for is its description.
        if (qobject_cast<QLabel*>(explained.control))
            explained.control->setAccessibleDescription(QCoreApplication::translate("Guide", explained.name));
        else
            explained.control->setAccessibleName(QCoreApplication::translate("Guide", explained.name));
        // Setting an empty tip would wipe a tooltip that the control got elsewhere.
        if (!explained.tip.isEmpty())
            explained.control->setToolTip(explained.tip);
    }

    // The form owns both actions. It is also the context of their connections, which therefore end
    // with it, so the lambdas cannot be called with a reference to a form that is gone.
    auto* help = new QAction(QCoreApplication::translate("Guide", "Help"), &form);
    help->setObjectName(QStringLiteral("HelpAction"));
    // The platform's own key for help; the help text reads it back from the action and so names
    // the right one.
    help->setShortcut(QKeySequence::HelpContents);
    help->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(help, &QAction::triggered, &form, [&form] { showHelp(form); });
    auto* about = new QAction(QCoreApplication::translate("Guide", "About tile2udim"), &form);
    about->setObjectName(QStringLiteral("AboutAction"));
    about->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1));
    about->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(about, &QAction::triggered, &form, [&form] { showAbout(&form); });
    // A shortcut works only once its action is on a widget. Being on the form also brings the two
    // into its context menu and into the keys that helpText lists.
    form.addAction(help);
    form.addAction(about);
    // A right click on the form, off its lists, offers its actions.
    form.setContextMenuPolicy(Qt::ActionsContextMenu);
}

namespace {

// The help's text in a browser in place of the box's label, which would grow the box past
// the bottom of a small screen (and its buttons with it): the browser scrolls instead.
QTextBrowser* helpBrowser(QMessageBox* box)
{
    // The box is kept between showings, so the browser made the first time is used again.
    if (auto* browser = box->findChild<QTextBrowser*>(QStringLiteral("HelpText")))
        return browser;
    auto* browser = new QTextBrowser(box);
    browser->setObjectName(QStringLiteral("HelpText"));
    browser->setFrameShape(QFrame::NoFrame);
    // A click on a link must not make the browser load another page in place of the help.
    browser->setOpenLinks(false);
    // Lets the box's own background show through, so that the text looks like part of the box.
    browser->viewport()->setAutoFillBackground(false);
    // The text is wrapped to the browser's width, so there is nothing to scroll sideways.
    browser->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The box's own label, left with the same text for its accessors, gives the browser its place.
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    // The label is looked up by a name internal to Qt, so it is used only if it was found and
    // really lies in the grid.
    if (grid && label && grid->indexOf(label) >= 0) {
        int row = 0, column = 0, rows = 1, columns = 1;
        // The browser takes over the label's cell and its span, which leaves the icon and the
        // buttons where the box put them.
        grid->getItemPosition(grid->indexOf(label), &row, &column, &rows, &columns);
        label->hide();
        grid->addWidget(browser, row, column, rows, columns);
    }
    return browser;
}

// Sizes the help's text to read comfortably where it fits, and to scroll where the screen is
// too low for it, so that the whole box with its title and buttons stays on the screen.
void fitHelp(QMessageBox* box, QTextBrowser* browser, const QScreen* screen)
{
    const QRect available = screen->availableGeometry();
    // Three quarters of the screen's width, but at most 620: a screen 800 wide gives 600, one 1920
    // wide gives 620.
    const int width = std::min(620, available.width() * 3 / 4);
    // The height depends on where the lines break, so the width is set before the height is
    // measured. The browser must have its text by now.
    browser->document()->setTextWidth(width);
    const int textHeight = static_cast<int>(std::ceil(browser->document()->size().height()));
    // Drops the size set at an earlier showing, which would otherwise count as part of the box's
    // own height and leave too little room for the text.
    browser->setMinimumSize(0, 0);
    box->layout()->activate();
    // The box's height without the text, and the window manager's frame around it.
    const int around = box->layout()->totalMinimumSize().height();
    // A box not shown yet has no frame to measure, so the style's title bar height serves as an
    // estimate.
    const int frame = box->isVisible() ? box->frameGeometry().height() - box->height()
                                       : box->style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8;
    // With 700 available, 120 around the text and a frame of 38, 542 are left: a text 900 high
    // scrolls within 542, one 400 high is shown whole.
    const int room = available.height() - around - frame;
    const bool scrolls = textHeight > room;
    // The scroll bar's width is added to the browser, so that the text keeps the width it was
    // measured with.
    const int bar = scrolls ? browser->verticalScrollBar()->sizeHint().width() : 0;
    // The browser's minimum size sets the size of the whole box, which is fixed to its layout's
    // minimum below. The height never goes under 60, even where the room is smaller or negative.
    browser->setMinimumSize(width + bar + 2, std::max(scrolls ? room : textHeight + 2, 60));
    // Sized before it shows, as the box sizes itself, so that it is placed on the screen whole.
    box->layout()->activate();
    box->setFixedSize(box->layout()->totalMinimumSize());
}

} // namespace

void showHelp(TForm1& form)
{
    // Closing the box only hides it, so the next call finds the same one. Only direct children of
    // the form are searched.
    auto* box = form.findChild<QMessageBox*>(QStringLiteral("HelpBox"), Qt::FindDirectChildrenOnly);
    if (!box) {
        box = new QMessageBox(QMessageBox::Information, QCoreApplication::translate("Guide", "tile2udim help"), {},
                              QMessageBox::Close, &form);
        box->setObjectName(QStringLiteral("HelpBox"));
        box->setTextFormat(Qt::RichText);
        // Not modal, so that the user can work in the window with the help open beside it.
        box->setModal(false);
        QPushButton* about = box->addButton(QCoreApplication::translate("Guide", "About…"), QMessageBox::ActionRole);
        // The about box gets the form as its parent, not this box: the button and the About action
        // thus share one box, and it does not depend on the help staying open.
        QObject::connect(about, &QPushButton::clicked, &form, [&form] { showAbout(&form); });
    }
    const QString text = helpText(form); // the keys as they are now
    // The hidden label gets the text too, so that the box's text() still returns what is shown.
    box->setText(text);
    QTextBrowser* browser = helpBrowser(box);
    // The browser is filled before fitHelp, which measures its document.
    browser->setHtml(text);
    fitHelp(box, browser, form.screen());
    box->show();
    // Qt places a box over its parent, which can leave its foot below a low screen.
    const QRect room = form.screen()->availableGeometry();
    // Read after show(), because only then does the box have a place and a frame.
    const QRect frame = box->frameGeometry();
    // A frame higher than the screen is not moved; the check also keeps the lower bound of the
    // vertical clamp from passing the upper one, which std::clamp does not allow. The horizontal
    // clamp gets the same from std::max, so a box too wide starts at the left edge. On a screen
    // from 0 to 699, a frame 600 high at 150 moves up to 100.
    if (!room.contains(frame) && frame.height() <= room.height())
        box->move(std::clamp(frame.x(), room.left(), std::max(room.left(), room.right() + 1 - frame.width())),
                  std::clamp(frame.y(), room.top(), room.bottom() + 1 - frame.height()));
    // A box that was open already may lie behind other windows, and show() alone would not bring
    // it forward.
    box->raise();
    box->activateWindow();
}

// Shows the about box of the given window and makes it on the first call. Its text does not change
// while the program runs, so unlike the help it is not filled again. Calls with the same parent
// share one box.
void showAbout(QWidget* parent)
{
    auto* box = parent->findChild<QMessageBox*>(QStringLiteral("AboutBox"), Qt::FindDirectChildrenOnly);
    if (!box) {
        // Trimmed first, so that blank lines at the start cannot shift the lines picked out by
        // number below.
        const QString licence = QString::fromUtf8(LicenceText).trimmed();
        box = new QMessageBox(QMessageBox::NoIcon, QCoreApplication::translate("Guide", "About tile2udim"), {}, QMessageBox::Close, parent);
        box->setObjectName(QStringLiteral("AboutBox"));
        box->setTextFormat(Qt::RichText);
        box->setModal(false);
        // The text shows the licence's first and third lines, numbers 0 and 2 as section counts
        // them. They are escaped because the box reads its text as HTML.
        box->setText(QCoreApplication::translate("Guide", "<h3>tile2udim %1</h3>"
                                    "<p>Renames texture tiles between u/v and UDIM names, and back.</p>"
                                    "<p>%2. %3</p>")
                         .arg(QStringLiteral(TILE2UDIM_VERSION), licence.section(QLatin1Char('\n'), 0, 0).toHtmlEscaped(),
                              licence.section(QLatin1Char('\n'), 2, 2).toHtmlEscaped()));
        // The whole licence goes behind the button for details that QMessageBox adds, as plain
        // text and therefore not escaped.
        box->setDetailedText(licence);
    }
    box->show();
    box->raise();
    box->activateWindow();
}
