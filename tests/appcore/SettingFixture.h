/*
 * SettingTest builds a program folder inside a scratch folder, holding an empty executable and two
 * language files. It points XDG_CONFIG_HOME and HOME into the scratch folder, so settings are read
 * and written only there. It installs FakeAssocBackend as the association store, primed so that
 * every startup extension already counts as ours. It also drops the settings singleton, so each
 * Load starts fresh. TearDown clears the prompt, both singletons and the backend; member
 * destruction then restores the environment and deletes the folder.
 */
#pragma once
// A program folder and a user settings folder in a scratch folder, and a settings object loaded
// from them. The association store is a fake that answers per extension and records what it was asked.

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AppcoreTestSupport.h"
#include "FileAssoc.h"
#include "Language.h"
#include "Setting.h"
#include "win/profile.h"

class FakeAssocBackend : public CFileAssocBackend {
public:
    std::map<std::wstring, bool> associated;  // extension -> default is ours
    std::vector<std::wstring> asked;
    std::wstring exec;

    std::wstring MimeTypeOf(const std::wstring& ext) override
    {
        asked.push_back(ext);
        // The MIME type is "video/x-test" followed by the extension without its dot, for example
        // ".avi" gives video/x-testavi. GetDefaultApp reverses this to find the map key, and every
        // call records the extension in asked.
        return L"video/x-test" + ext.substr(1);
    }
    std::wstring EnsureMimeType(const std::wstring& ext, const std::wstring&) override { return MimeTypeOf(ext); }
    bool RemoveOwnMimeType(const std::wstring&) override { return true; }
    std::wstring GetDefaultApp(const std::wstring& mime) override
    {
        std::wstring ext = L"." + mime.substr(std::wstring(L"video/x-test").size());
        // operator[] inserts false for an extension not in the map, so an unlisted extension
        // reports the other application as default.
        return associated[ext] ? L"korvane.desktop" : L"other.desktop";
    }
    bool SetDefaultApp(const std::wstring&, const std::wstring&) override { return true; }
    std::wstring InstalledEntry(const std::wstring&, std::wstring*) override { return L""; }
    bool SetAddedAssociation(const std::wstring&, const std::wstring&, bool) override { return true; }
    std::wstring DesktopFileName() override { return L"korvane.desktop"; }
    bool ReadDesktopEntry(std::wstring* e, std::wstring* types) override
    {
        *e = exec;
        *types = L"";
        // Lists the MIME type of every startup extension, each followed by ";", so the entry
        // declares all the types the settings expect.
        for (const wchar_t* ext : CSetting::kStartupExtensions)
            *types += L"video/x-test" + std::wstring(ext + 1) + L";";
        return true;
    }
    bool WriteDesktopEntry(const std::wstring&, const std::wstring&) override { return true; }
    bool SavePreviousDefault(const std::wstring&, const std::wstring&) override { return true; }
    bool TakePreviousDefault(const std::wstring&, std::wstring*) override { return false; }
};

class SettingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        config = dir / "config";
        prog = dir / "prog";
        exe = prog + "/korvane";
        userIni = config + "/player/Player.ini";
        WriteFile(exe, "");
        WriteFile(prog + "/language/chinese", "[STRING]\n10005=播放器\n");
        WriteFile(prog + "/language/english", "[STRING]\n10005=Player\n");
        env = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", config);
        // Default output folders are made below the user's home: a scratch one.
        home = dir / "home";
        homeEnv = std::make_unique<ScopedEnv>("HOME", home);
        auto backend = std::make_unique<FakeAssocBackend>();
        fake = backend.get();
        // The fake entry's command is the one BuildAssocCommand makes for this executable, so the
        // settings find their own entry already up to date.
        fake->exec = BuildAssocCommand(winbase::Utf8ToWide(exe).c_str()).str();
        for (const wchar_t* ext : CSetting::kStartupExtensions)
            fake->associated[ext] = true;
        SetFileAssocBackend(std::move(backend));
        // The singleton outlives individual tests, so any instance a previous test left is
        // destroyed here.
        CSetting::DestroyInstance();
    }
    void TearDown() override
    {
        CSetting::SetRelationPrompt(nullptr);
        CSetting::DestroyInstance();
        CLanguage::DestroyInstance();
        SetFileAssocBackend(nullptr);
    }
    // Writes the user's Player.ini and drops the profile cache.
    void WriteUserIni(const std::string& text)
    {
        WriteFile(userIni, text);
        // Without this all-null call, a cached copy of an earlier file could be read instead of
        // the new text.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, nullptr);
    }
    CSetting* Load(const std::wstring& commandLine = L"")
    {
        // The settings are rebuilt on every call, so they reflect only the current files and the
        // given command line.
        CSetting::DestroyInstance();
        CSetting* s = CSetting::GetInstance();
        s->LoadSettingsFor(commandLine.c_str(), winbase::Utf8ToWide(exe).c_str());
        return s;
    }
    std::wstring W(const std::string& s) const { return winbase::Utf8ToWide(s); }

    // dir is declared first, so it is destroyed last, after the ScopedEnv members have restored
    // the variables that point into it.
    ScratchFolder dir;
    std::string config, prog, exe, userIni, home;
    std::unique_ptr<ScopedEnv> env, homeEnv;
    FakeAssocBackend* fake = nullptr;
};
