#pragma once

// The fixture of the form sheets' window tests (account form, account manager,
// composer): the home screen's harness with a file picker the test answers,
// typing into a field, the theme switch and the snack bar's text.

#include "harness/form_fakes.h"
#include "harness/home_screen_harness.h"

const QString ana = QStringLiteral("ana.souza@exemplo.com.br");

class FormsScreen : public HomeScreenTest {
protected:
    std::shared_ptr<FakeFilePicker> picker = std::make_shared<FakeFilePicker>();

    void SetUp() override { filePicker = picker; }

    void typeInto(const QString &name, const QString &text)
    {
        click(name);
        typeText(text);
    }
    void setDark(bool dark)
    {
        session->theme()->changeTheme(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        QTest::qWait(200);
    }
    QString snackText() const
    {
        return QTest::qWaitFor([this] { return find(QStringLiteral("snackBarText")) != nullptr; }, 3000)
            ? textOf(QStringLiteral("snackBarText"))
            : QString();
    }
};
