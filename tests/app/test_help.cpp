// The help viewer, the help-context table and the help key of every window.
#include "support/Input.h"
#include "support/ProgramFixture.h"

#include "app/MainWin.h"
#include "app/Start.h"
#include "app/VersionKorvalin.h"
#include "app/frmHelp.h"
#include "link/ComPortWin.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <algorithm>

namespace {

using testsupport::sendF1;

class Help : public testsupport::ProgramTest {
protected:
    MainWin& mw() { return prg().MainWin(); }
    frmHelp& help() { return prg().frmHelp(); }
    QString page() const { return env.file("help/index.html"); }
    QString shownAnchor() { return help().WebBrowser1.LocationURL().mid(page().size()); }
};

TEST_F(Help, ContextNumbersGiveTheirAnchorsAndEveryOtherNumberTheTop) {
    struct Case {
        int context;
        const char* anchor;
    } cases[] = {
        {100210, "#main_funktion_mv2_mapping"}, {100215, "#top"},
        {100170, "#main_funktion"},             {100020, "#main_funktion"},
        {100250, "#main_scripting"},            {100030, "#main_scripting"},
        {100010, "#main_menu"},                 {100290, "#main_options_export"},
        {100070, "#main_firststeps"},           {1000, "#top"},
        {0, "#top"},                            {-100010, "#top"},
        {100305, "#top"},                       {100000, "#top"},
        {100300, "#dcc"},                       {100370, "#service_panel"},
    };
    for (const auto& c : cases) EXPECT_EQ(MainWinMenus::help_anchor(c.context), c.anchor) << c.context;
}

TEST_F(Help, TheHelpPageHasEveryAnchorOfTheTable) {
    QFile f(QString(KORVALIN_SOURCE_DIR) + "/help/index.html");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(f.readAll());
    QStringList missing;
    for (int context = 100000; context <= 100400; context += 10) {
        const QString anchor = MainWinMenus::help_anchor(context).mid(1);
        if (!html.contains(QRegularExpression("<a name=\"" + QRegularExpression::escape(anchor) + "\"")))
            missing << anchor;
    }
    if (!html.contains("<a name=\"top\"")) missing << "top";
    EXPECT_TRUE(missing.isEmpty()) << missing.join(", ").toStdString();
}

// A port that fails under the program shows the same text as "OpenCom": the service area's help says what it
// means and how to reach the tester again.
// The service area's section of the help page as plain lines, one per item.
QStringList serviceItems() {
    QFile f(QString(KORVALIN_SOURCE_DIR) + "/help/index.html");
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString html = QString::fromUtf8(f.readAll());
    const qsizetype start = html.indexOf("<a name=\"service\"");
    if (start < 0) return {};
    QTextDocument doc;
    doc.setHtml(html.mid(start, html.indexOf("<h3", start + 1) - start));
    return doc.toPlainText().split('\n');
}

TEST_F(Help, TheServiceAreaExplainsAPortFailureAndTheWaysBack) {
    const QStringList items = serviceItems();
    ASSERT_FALSE(items.isEmpty());
    const auto item = std::find_if(items.begin(), items.end(),
                                   [](const QString& s) { return s.startsWith("** ComPort Fehler **"); });
    ASSERT_NE(item, items.end()) << "no item on the failure text";
    for (const char* needed : {"ausfällt", "Tester", "schließt den Port", "OpenCom", "Optionen → ComPort"})
        EXPECT_TRUE(item->contains(QString::fromUtf8(needed))) << needed << " in: " << item->toStdString();
}

// What the user does when the tester went away: bring it back and repeat the command in the same window.
TEST_F(Help, TheServiceAreaSaysHowToGoOnWhenTheTesterIsBack) {
    const QStringList items = serviceItems();
    const auto item = std::find_if(items.begin(), items.end(),
                                   [](const QString& s) { return s.startsWith("Wenn der Tester weg war"); });
    ASSERT_NE(item, items.end()) << "no item on a tester that comes back";
    for (const char* needed : {"wieder an", "wiederholen Sie den Befehl", "CV-Editor", "** ComPort o.k. **"})
        EXPECT_TRUE(item->contains(QString::fromUtf8(needed))) << needed << " in: " << item->toStdString();
}

TEST_F(Help, TheViewerOpensThePageAtTheAnchorEachTimeItIsAsked) {
    mw().Show();
    mw().show_help(100050);  // the last section of the page
    ASSERT_TRUE(help().Visible());
    EXPECT_EQ(help().WebBrowser1.LocationURL(), page() + "#main_about");
    EXPECT_EQ(help().Caption(), "Hilfe zu: Korvalin");
    QTextBrowser* b = help().WebBrowser1.browser();
    EXPECT_EQ(b->source().toLocalFile(), page());
    const int deep = b->verticalScrollBar()->value();
    EXPECT_GT(deep, 0) << "scrolled down to the anchor";

    mw().HilfeMenu->trigger();
    EXPECT_EQ(mw().HelpAnker, "#top");
    EXPECT_EQ(shownAnchor(), "#top");
    EXPECT_EQ(b->verticalScrollBar()->value(), 0);

    // The same anchor again after the user scrolled away: back at the anchor.
    mw().show_help(100050);
    b->verticalScrollBar()->setValue(0);
    mw().show_help(100050);
    EXPECT_EQ(b->verticalScrollBar()->value(), deep);

    // The browser fills the window above the row of the check box.
    EXPECT_EQ(help().WebBrowser1.Width(), help().ScaleWidth());
    EXPECT_EQ(help().chkHelp.Top(), help().WebBrowser1.Height() + 15 * plat::twipsPerPixel);
    EXPECT_TRUE(help().chkHelp.Visible());
    EXPECT_TRUE(env.boxes->boxes.empty());
}

// The block of an anchor in the shown page: where it begins and ends, and the space the page leaves above it.
struct AnchorBlock {
    bool found = false;
    double top = 0, bottom = 0, space = 0;
};
AnchorBlock anchorBlock(QTextBrowser* b, const QString& name) {
    QTextDocument* doc = b->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        bool here = block.charFormat().anchorNames().contains(name);
        for (auto it = block.begin(); !it.atEnd(); ++it) here = here || it.fragment().charFormat().anchorNames().contains(name);
        if (!here) continue;
        const QRectF r = doc->documentLayout()->blockBoundingRect(block);
        return {true, r.top(), r.bottom(), block.blockFormat().topMargin()};
    }
    return {};
}

// F1 in the DCC and LNCV windows once showed the heading cut at the top edge: the browser scrolls the
// anchor's text line to the very edge. Every page opens with its heading whole and the page's space above it.
TEST_F(Help, EveryPageOpensWithItsHeadingWholeInView) {
    mw().Show();
    QStringList anchors;
    std::vector<int> contexts;
    for (int context = 100000; context <= 100400; context += 5) {
        const QString anchor = MainWinMenus::help_anchor(context);
        if (anchor == "#top" || anchors.contains(anchor)) continue;
        anchors << anchor;
        contexts.push_back(context);
    }
    ASSERT_TRUE(anchors.contains("#dcc") && anchors.contains("#lncv"));
    QTextBrowser* b = help().WebBrowser1.browser();
    for (size_t i = 0; i < contexts.size(); ++i) {
        SCOPED_TRACE(anchors[static_cast<int>(i)].toStdString());
        b->verticalScrollBar()->setValue(b->verticalScrollBar()->maximum());  // the last page left elsewhere
        mw().show_help(contexts[i]);
        const AnchorBlock a = anchorBlock(b, anchors[static_cast<int>(i)].mid(1));
        ASSERT_TRUE(a.found);
        const double view = b->verticalScrollBar()->value();
        const double height = b->viewport()->height();
        EXPECT_GE(a.top - view, std::min(a.space, a.top)) << "the heading and the space above it are in view";
        EXPECT_LE(a.bottom - view, height) << "the heading ends inside the view";
        // No further down than its space, unless the page ends: the heading's own text follows it.
        if (view < b->verticalScrollBar()->maximum()) {
            EXPECT_LE(a.top - view, a.space + 1);
        }
    }
}

TEST_F(Help, AMissingPageShowsTheBrowsersOwnErrorAndNothingElse) {
    QFile::remove(page());
    mw().show_help(100010);
    EXPECT_TRUE(help().Visible());
    EXPECT_EQ(help().WebBrowser1.LocationURL(), page() + "#main_menu");
    EXPECT_TRUE(help().WebBrowser1.browser()->toPlainText().contains("Seite nicht gefunden"));
    EXPECT_TRUE(env.boxes->boxes.empty());
}

TEST_F(Help, TheHelpKeyOpensTheAnchorOfTheFocusedControlInEveryWindow) {
    struct Case {
        const char* window;
        std::function<plat::Form&(Program&)> form;
        std::function<plat::Control&(Program&)> control;
        int context;  // 0: keep the control's own
        const char* anchor;
    } cases[] = {
        {"main window, context 100210", [](Program& p) -> plat::Form& { return p.MainWin(); },
         [](Program& p) -> plat::Control& { return *p.MainWin().UpdateBut; }, 100210, "#main_funktion_mv2_mapping"},
        {"main window, context 100215", [](Program& p) -> plat::Form& { return p.MainWin(); },
         [](Program& p) -> plat::Control& { return *p.MainWin().UpdateBut; }, 100215, "#top"},
        {"main window, no context", [](Program& p) -> plat::Form& { return p.MainWin(); },
         [](Program& p) -> plat::Control& { return *p.MainWin().LNCVBut; }, 0, "#top"},
        {"version window", [](Program& p) -> plat::Form& { return p.VersionKorvalin(); },
         [](Program& p) -> plat::Control& { return p.VersionKorvalin().OKBut; }, 100050, "#main_about"},
        {"COM port dialog", [](Program& p) -> plat::Form& { return p.ComPortWin(); },
         [](Program& p) -> plat::Control& { return p.ComPortWin().OKButton; }, 0, "#main_firststeps"},
        {"help viewer", [](Program& p) -> plat::Form& { return p.frmHelp(); },
         [](Program& p) -> plat::Control& { return p.frmHelp().chkHelp; }, 100120, "#main_whatsnew"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.window);
        testsupport::Env fresh;
        Program& p = *fresh.prg;
        plat::Form& form = c.form(p);
        plat::Control& control = c.control(p);
        if (c.context) control.setHelpContextID(c.context);
        form.Show();
        control.SetFocus();
        ASSERT_EQ(form.ActiveControl(), &control);
        sendF1(control);
        EXPECT_TRUE(p.frmHelp().Visible());
        EXPECT_EQ(p.MainWin().HelpAnker, c.anchor);
        EXPECT_EQ(p.frmHelp().WebBrowser1.LocationURL(), fresh.file("help/index.html") + c.anchor);
        EXPECT_EQ(fresh.exit->ends, 0);
    }
}

TEST_F(Help, WithNoControlFocusedTheHelpKeyTakesTheWindowsOwnContext) {
    auto& v = prg().VersionKorvalin();
    v.setHelpContextID(100160);
    EXPECT_EQ(MainWinMenus::help_context(v), 100160);
    v.Show();
    int key = plat::vbKeyF1;
    v.Form_KeyUp(key, 0);
    EXPECT_EQ(mw().HelpAnker, "#main_mnuinfo");
}

}  // namespace
