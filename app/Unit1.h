#pragma once

#include "batch/RenameQueue.h"
#include "platform/TForm.h"
#include "ui_Unit1.h"

#include <vector>

// The program's one window; its controls, their settings and the bindings of their
// events to the handlers below come from Unit1.ui.
class TForm1 : public platform::TForm, public Ui::TForm1 {
    Q_OBJECT

public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

public slots:
    void FileListBox1Change();
    void Button1Click();
    void Button2Click();
    void Button5Click();
    void Button3Click();
    void Button4Click();
    void UndoActionExecute();

private:
    std::vector<batch::RenamedFile> m_lastBatch; // what the last batch renamed, for undo
};

extern TForm1* Form1;
