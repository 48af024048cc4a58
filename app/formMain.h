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
    QFileDialog *FileOpenDialog = nullptr;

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

    // formMain_accessibility.cpp: accessible names, and labels as buddies.
    void setAccessibility();

    std::unique_ptr<profile::IniFile> m_ini;
    // The path last confirmed in FileOpenDialog; what a cancel leaves.
    QString m_confirmedPath;
};
