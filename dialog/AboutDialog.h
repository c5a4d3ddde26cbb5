#pragma once

// The About box: the product title and version, then the product's notice, in a read-only text
// field with an OK button.

#include <QDialog>

class QTextEdit;

namespace orvo::host { class FilterCall; }

class AboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit AboutDialog(QWidget* parent = nullptr);
    void setText(const QString& text);
    QTextEdit* edit() const { return edit_; }

private:
    QTextEdit* edit_;
};

namespace orvo::dialog {

// The notice under the title and version.
inline constexpr const char* ProductNotice =
    "Photographic filters for RGB images of 8 and 16 bits per channel: diffusion, glows, gels, "
    "graduated and tint filters, colour and tone corrections, film looks, grain, blur and lens "
    "effects, reflectors and a matte generator.";

// "<product title> v<major>.<minor>.<patch>", a new line, then the notice.
QString aboutText(orvo::host::FilterCall& call);

// The About selector: the box over the host window (the record's platform data), run modally.
void showAbout(orvo::host::FilterCall& call);

} // namespace orvo::dialog
