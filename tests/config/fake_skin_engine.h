// The skin engine is a separate library that does not exist in this build; a fake stands
// in for it: a package store whose packages are a map of full path to contents, and that
// records what was mounted. XML documents are the real pugixml ones, optionally wrapped
// to observe loads or to report an attribute as something other than text.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "config/skin_services.h"
#include "support/qt_test_app.h"
#include "xml/xml_document.h"

namespace kov::test {

// Package store that the code under test reaches through PackageStore. Its public fields let a
// test preset the answers (files, mountResult) and then read back what was asked of it (mounts,
// defaults, log).
class FakePackageStore : public PackageStore {
public:
    // One recorded request, made of a module and a path. The defaulted == lets a test compare
    // whole vectors of calls with one EXPECT_EQ.
    struct Call {
        ModuleHandle module;
        std::string path;
        bool operator==(const Call&) const = default;
    };
    int Mount(ModuleHandle module, const std::string& packageFile) override {
        mounts.push_back({module, packageFile});
        log.push_back("mount " + packageFile);
        return mountResult;
    }
    std::int64_t GetPackedSize(ModuleHandle, const std::string& fullPath) override {
        auto it = files.find(fullPath);
        // The size is the byte length of the contents. A path that is not in files reports 0, the
        // same as an empty file.
        return it == files.end() ? 0 : static_cast<std::int64_t>(it->second.size());
    }
    bool ReadPacked(ModuleHandle, const std::string& fullPath, void* buffer,
                    std::size_t size) override {
        auto it = files.find(fullPath);
        if (it == files.end())
            return false;
        // Copies at most size bytes. A smaller buffer gets a prefix, and a larger one keeps its
        // tail untouched. A found path returns true even when size is 0.
        std::memcpy(buffer, it->second.data(), std::min(size, it->second.size()));
        return true;
    }
    void SetDefaultPackage(ModuleHandle module, const std::string& packagePath) override {
        defaults.push_back({module, packagePath});
    }

    // Packed contents keyed by the full path. Only an exact string match is found.
    std::map<std::string, std::string> files;
    std::vector<Call> mounts;
    std::vector<Call> defaults;
    std::vector<std::string> log;
    // Returned by every Mount, so a test can check that the caller passes the store's answer on.
    int mountResult = 1;
};

// Wraps a real document: notes every load (and what the file was like at that moment) and
// can present chosen attributes as values that are not text.
class ObservedDocument : public XmlDocument {
public:
    // Snapshot of the file taken with lstat just before the load, so a symlink is seen as a link
    // and not followed. If lstat fails, both flags stay false and mode stays 0.
    struct LoadSeen {
        std::string path;
        bool regularFile = false;
        bool symlink = false;
        unsigned mode = 0;
    };
    explicit ObservedDocument(std::set<std::string> nonText = {})
        : m_inner(NewXmlDocument()), m_nonText(std::move(nonText)) {}

    // Each pair is stored before it is forwarded, so a test can see which options were set and
    // whether they came before the loads.
    void SetLoadOptions(bool first, bool second) override {
        options.push_back({first, second});
        m_inner->SetLoadOptions(first, second);
    }
    bool Load(const std::string& path) override {
        LoadSeen seen;
        seen.path = path;
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0) {
            seen.regularFile = S_ISREG(st.st_mode);
            seen.symlink = S_ISLNK(st.st_mode);
            // Masks off the file-type bits, leaving the permission, setuid, setgid and sticky
            // bits.
            seen.mode = st.st_mode & 07777;
        }
        loads.push_back(seen);
        // The result comes from the real document, so observing a load never changes whether it
        // succeeds.
        return m_inner->Load(path);
    }
    std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const override;

    std::vector<std::pair<bool, bool>> options;
    std::vector<LoadSeen> loads;

private:
    std::shared_ptr<XmlDocument> m_inner;
    // Owned here. The wrapping lists and nodes keep only a pointer to this set, so they must not
    // outlive the document.
    std::set<std::string> m_nonText;
};

// Node wrapper that hides the text of chosen attributes. Its lists are wrapped again, so the rule
// carries down to every descendant.
class NonTextNode : public XmlNode {
public:
    NonTextNode(std::shared_ptr<XmlNode> inner, const std::set<std::string>* nonText)
        : m_inner(std::move(inner)), m_nonText(nonText) {}
    bool IsElement() const override { return m_inner->IsElement(); }
    std::string Name() const override { return m_inner->Name(); }
    std::shared_ptr<XmlNodeList> ElementsByName(const std::string& name) const override;
    // Asks the real node first, so a missing attribute still answers false. A present attribute
    // named in the set comes back with isText false and empty text.
    bool GetAttribute(const std::string& name, XmlValue* value) const override {
        if (!m_inner->GetAttribute(name, value))
            return false;
        if (m_nonText->count(name)) {
            value->isText = false;  // say, a number or an empty variant
            value->text.clear();
        }
        return true;
    }

private:
    std::shared_ptr<XmlNode> m_inner;
    const std::set<std::string>* m_nonText;
};

class NonTextList : public XmlNodeList {
public:
    NonTextList(std::shared_ptr<XmlNodeList> inner, const std::set<std::string>* nonText)
        : m_inner(std::move(inner)), m_nonText(nonText) {}
    int Length() const override { return m_inner->Length(); }
    std::shared_ptr<XmlNode> Item(int index) const override {
        auto node = m_inner->Item(index);
        // A null item, such as one for an out-of-range index, stays null. Otherwise each call
        // makes a new wrapper around the same node.
        return node ? std::make_shared<NonTextNode>(node, m_nonText) : nullptr;
    }

private:
    std::shared_ptr<XmlNodeList> m_inner;
    const std::set<std::string>* m_nonText;
};

inline std::shared_ptr<XmlNodeList> NonTextNode::ElementsByName(const std::string& name) const {
    return std::make_shared<NonTextList>(m_inner->ElementsByName(name), m_nonText);
}

inline std::shared_ptr<XmlNodeList> ObservedDocument::ElementsByName(
    const std::string& name) const {
    return std::make_shared<NonTextList>(m_inner->ElementsByName(name), &m_nonText);
}

// Constructing one makes it the global skin services, which is how the code under test finds an
// engine. Destroying one sets the services to null, whichever engine is registered at that moment.
class FakeSkinEngine : public SkinEngineServices {
public:
    FakeSkinEngine() { SetSkinEngineServices(this); }
    ~FakeSkinEngine() override { SetSkinEngineServices(nullptr); }

    // Appends "initialize" to the store's log, so its place among the "mount" entries shows the
    // call order. Always answers 5.
    int Initialize(ModuleHandle module, const std::string& layoutFile,
                   const std::string& skinFolder) override {
        initialized.push_back({module, layoutFile, skinFolder});
        store.log.push_back("initialize");
        return 5;
    }
    void Shutdown() override { ++shutdowns; }
    void RegisterSkinnedClass(const std::string& base, const std::string& cls) override {
        registered.emplace_back(base, cls);
    }
    PackageStore* GetPackageStore() override { return hasStore ? &store : nullptr; }
    // With makeDocuments false, no document is created. Otherwise each document gets a copy of
    // nonTextAttributes as it stands now, so later edits to the set affect only later documents.
    std::shared_ptr<XmlDocument> CreateXmlDocument() override {
        if (!makeDocuments)
            return nullptr;
        auto doc = std::make_shared<ObservedDocument>(nonTextAttributes);
        documents.push_back(doc);
        return doc;
    }

    struct Init {
        ModuleHandle module;
        std::string layout, folder;
    };
    FakePackageStore store;
    bool hasStore = true;
    bool makeDocuments = true;
    std::set<std::string> nonTextAttributes;
    std::vector<std::shared_ptr<ObservedDocument>> documents;
    std::vector<Init> initialized;
    std::vector<std::pair<std::string, std::string>> registered;
    int shutdowns = 0;
};

}  // namespace kov::test
