#include "app/frmHelp.h"

#include "app/HelpContexts.h"
#include "app/MainWin.h"
#include "app/Program.h"
#include "app/Start.h"

#include <QAbstractTextDocumentLayout>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// The window measures in pixels: the row below the browser holds the check box.
constexpr int kBelowBrowser = 50 * plat::twipsPerPixel;
constexpr int kCheckGap = 15 * plat::twipsPerPixel;

}  // namespace

WebBrowser::WebBrowser(QWidget* parent, const QString& name) : plat::Control(parent, name) {
    auto* w = new plat::Hooked<QTextBrowser>(this, this);
    browser_ = w;
    browser_->setOpenExternalLinks(false);
    browser_->setOpenLinks(true);
    setInner(w);
}

void WebBrowser::Navigate(const QString& file, const QString& anchor) {
    location_ = file + anchor;
    const QFileInfo fi(file);
    if (!fi.isFile() || !fi.isReadable()) {
        browser_->setHtml(QStringLiteral("<h2>Seite nicht gefunden</h2><p>Die Hilfeseite <tt>%1</tt> kann nicht "
                                         "geöffnet werden.</p>")
                              .arg(file.toHtmlEscaped()));
        return;
    }
    QUrl url = QUrl::fromLocalFile(fi.absoluteFilePath());
    const QString name = anchor.startsWith(QLatin1Char('#')) ? anchor.mid(1) : anchor;
    if (browser_->source().adjusted(QUrl::RemoveFragment) != url) browser_->setSource(url);
    // Every request scrolls anew, also when the page and the anchor are the ones shown already.
    QScrollBar* bar = browser_->verticalScrollBar();
    if (name.isEmpty() || name == QLatin1String("top")) {
        bar->setValue(0);
        return;
    }
    browser_->scrollToAnchor(name);  // also brings the scroll range up to the anchor
    // The browser puts the anchor's first text line at the very top edge, where a heading's tall letters are
    // cut; the heading shows whole with the space above it that the page gives it.
    const int top = headingTop(name);
    if (top >= 0) bar->setValue(std::min(top, bar->maximum()));
}

int WebBrowser::headingTop(const QString& name) const {
    QTextDocument* doc = browser_->document();
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        bool here = block.charFormat().anchorNames().contains(name);
        for (auto it = block.begin(); !here && !it.atEnd(); ++it)
            here = it.fragment().charFormat().anchorNames().contains(name);
        if (!here) continue;
        const qreal top = doc->documentLayout()->blockBoundingRect(block).top() - block.blockFormat().topMargin();
        return std::max(0, static_cast<int>(std::floor(top)));
    }
    return -1;
}

frmHelp::frmHelp(Program& prg)
    : plat::Form(&prg.MainWin()),  // kept above the main window
      WebBrowser1(this, QStringLiteral("WebBrowser1")),
      chkHelp(this, QStringLiteral("chkHelp"), QStringLiteral("Die Hilfe nicht mehr anzeigen")),
      prg_(prg) {
    setObjectName(QStringLiteral("frmHelp"));
    setCaption(QStringLiteral("Hilfe für"));
    setKeyPreview(true);
    setHelpContextID(helpctx::Hilfe.context);
    setClientSize(11880, 8520);
    chkHelp.Move(120, 0, 4200, 300);
    Form_Resize();
}

void frmHelp::Form_Activate() {
    WebBrowser1.setVisible(false);
    WebBrowser1.Move(0, 0, ScaleWidth(), std::max(0, ScaleHeight() - kBelowBrowser));
    WebBrowser1.setVisible(true);
    auto& start = prg_.Start();
    // Before start-up has stored the paths (help asked for while the start-up road still runs).
    const QString folder = start.HelpPfad.isEmpty() ? prg_.path(QStringLiteral("help")) + QLatin1Char('/') : start.HelpPfad;
    const QString exe = start.ExeName.isEmpty() ? prg_.exeName() : start.ExeName;
    WebBrowser1.Navigate(folder + QStringLiteral("index.html"), prg_.MainWin().HelpAnker);
    setCaption(QStringLiteral("Hilfe zu: ") + exe);
}

void frmHelp::Form_Resize() {
    const int h = std::max(0, ScaleHeight() - kBelowBrowser);
    WebBrowser1.Move(0, 0, ScaleWidth(), h);
    chkHelp.setTop(h + kCheckGap);
}

void frmHelp::Form_KeyUp(int& keyCode, int shift) {
    (void)shift;
    prg_.MainWin().help_f1(*this, keyCode);
}
