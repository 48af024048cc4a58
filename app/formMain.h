#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class ListBox;

namespace profile {
class IniFile;
}

// The editor's one window. Creating it and calling show() is the whole
// start-up. Every control is a child whose objectName is its member name.
class formMain : public QWidget {
    Q_OBJECT

public:
    explicit formMain(QWidget *parent = nullptr);
    ~formMain() override;

    // The window's accessor, for tests that look at what it holds.
    profile::IniFile &iniFile() { return *m_ini; }

    // The open-file dialog that "..." shows, made at its first use, a child
    // of the window with the objectName FileOpenDialog from then on.
    QFileDialog *fileOpenDialog();

    QLabel *lblFile = nullptr;
    QLineEdit *txtFile = nullptr;
    QPushButton *cmdFileBrowse = nullptr;
    QPushButton *cmdOpen = nullptr;
    QPushButton *cmdSave = nullptr;
    QLabel *lblList = nullptr;
    QPushButton *cmdUp = nullptr;
    QPushButton *cmdDown = nullptr;
    QPushButton *cmdDelete = nullptr;
    ListBox *lstList = nullptr;
    QPushButton *cmdInsertEngine = nullptr;
    QPushButton *cmdInsertGroup = nullptr;
    QPushButton *cmdInsertComment = nullptr;
    QLabel *lblEngine = nullptr;
    QPushButton *cmdEditEngine = nullptr;
    ListBox *lstEngine = nullptr;
    QLabel *lblGroup = nullptr;
    QPushButton *cmdEditGroup = nullptr;
    ListBox *lstGroup = nullptr;
    QLabel *lblComment = nullptr;
    QLineEdit *txtComment = nullptr;
    QLineEdit *txtMessage = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // formMain.cpp: the controls, their layout and the file-choosing rules.
    void createControls();
    void Form_Load();
    void cmdFileBrowse_Click();
    void txtFile_Change();
    void txtFile_GotFocus();
    void txtFile_LostFocus();

    // formMain_file.cpp: loading and saving.
    void cmdOpen_Click();
    void LoadLists();
    void cmdSave_Click();

    // formMain_lists.cpp: the list clicks and the editing commands.
    void lstEngine_Click();
    void lstGroup_Click();
    void lstList_Click();
    void lstList_DblClick();
    void cmdInsertEngine_Click();
    void cmdInsertGroup_Click();
    void cmdInsertComment_Click();
    void cmdDelete_Click();
    void cmdUp_Click();
    void cmdDown_Click();
    void txtComment_Change();
    void connectListHandlers();

    // One user action (a command, a double-click) and the clicks it raises:
    // the file is looked at once, when the action starts, and a click
    // handler that runs again inside it for the same entry reuses the line
    // an earlier run built, which reads of the pinned file would only build
    // again. Nothing outlives the action.
    class ActionScope;
    struct LineMemo {
        quint64 action = 0;
        QString key;
        QString line;
        // The line of key: the one kept when this action (now, never 0)
        // built it already, else build()'s, kept for the rest of the action.
        template <typename Build>
        const QString &get(quint64 now, const QString &k, Build build)
        {
            if (now == 0 || action != now || key != k) {
                line = build();
                action = now;
                key = k;
            }
            return line;
        }
    };
    quint64 currentAction() const { return m_actionDepth > 0 ? m_action : 0; }
    // Writes the information line unless it already shows exactly that, with
    // nothing selected and the cursor at its end: all a write would leave.
    void showLine(const QString &line);

    // formMain_accessibility.cpp: accessible names, and labels as buddies.
    void setAccessibility();

    std::unique_ptr<profile::IniFile> m_ini;
    QFileDialog *m_fileOpenDialog = nullptr;
    // The path last confirmed in FileOpenDialog; what a cancel leaves.
    QString m_confirmedPath;
    int m_actionDepth = 0;
    quint64 m_action = 0; // numbers the outermost actions, from 1
    LineMemo m_engineLine;
    LineMemo m_groupLine;
    LineMemo m_listLine;
    quint64 m_shownIn = 0; // the action in which showLine last wrote m_shown
    QString m_shown;
};
