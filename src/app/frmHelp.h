#pragma once
// The help viewer: shows help/index.html at the anchor of the last help request (show_help).
#include "platform/Controls.h"
#include "platform/Form.h"

#include <QString>

class Program;
class QTextBrowser;

// The browser control of the help viewer: a local HTML page, scrolled to an anchor.
class WebBrowser : public plat::Control {
public:
    WebBrowser(QWidget* parent, const QString& name);
    // Shows `file` scrolled to `anchor` ("#name"; empty or "#top" for the top). A page that cannot be
    // read gives an error page of the browser's own.
    void Navigate(const QString& file, const QString& anchor);
    // What was last navigated to: the file followed by the anchor.
    QString LocationURL() const { return location_; }
    QTextBrowser* browser() const { return browser_; }
    // Where the block holding the anchor begins in the page, with the space above it; -1 without the anchor.
    int headingTop(const QString& name) const;

private:
    QTextBrowser* browser_;
    QString location_;
};

class frmHelp : public plat::Form {
public:
    explicit frmHelp(Program& prg);

    WebBrowser WebBrowser1;
    plat::CheckBox chkHelp;  // shown, but nothing reads it

    void Form_Activate() override;
    void Form_Resize() override;
    void Form_KeyUp(int& keyCode, int shift) override;

private:
    Program& prg_;
};
