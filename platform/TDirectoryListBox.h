#pragma once

#include <QByteArray>
#include <QListWidget>

#include <string>
#include <vector>

namespace platform {

// The folder list of the folder browser: the volume's root, the folders along the path,
// the current folder, and its subfolders sorted without regard to case (hidden ones
// left out). A click or an arrow key only moves the highlight and raises click(); a
// double-click (raising doubleClick() first) or Enter enters the highlighted folder.
// Entering a folder makes it the process's current directory, hands it on through
// directoryChanged() and then raises change(). A folder that cannot be entered changes
// nothing and shows the error box.
class TDirectoryListBox : public QListWidget {
    Q_OBJECT

public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    const QByteArray& directory() const { return m_directory; }

    // Enters path; throws EInOutError, with nothing changed, when it cannot be entered.
    void enterDirectory(const QByteArray& path);

public slots:
    // Enters path; errors go to the error box.
    void setDirectory(const QByteArray& path);

signals:
    void change();
    void click();
    void doubleClick();
    void directoryChanged(const QByteArray& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void fill(const std::vector<std::string>& subfolders);
    void enterHighlighted();

    QByteArray m_directory;
};

} // namespace platform
