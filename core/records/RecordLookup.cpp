// Directory of records used by the records themselves; defaults to the object registry.
#include "core/records/RecordLookup.hpp"

#if __has_include("core/registry/TPCObjectsManager.hpp")
#include "core/registry/TPCObjectsManager.hpp"
#define SKV_HAVE_REGISTRY 1
#endif

namespace QVTPC::lookup {

namespace {

RecordDirectory RegistryDirectory() {
    RecordDirectory d;
#ifdef SKV_HAVE_REGISTRY
    d.get = [](int id) -> BaseTPCGameObject* { return TPCObjectsManager::Get(id); };
    d.all = []() {
        std::vector<BaseTPCGameObject*> out;
        for (int id : TPCObjectsManager::GetAll())
            if (auto* r = TPCObjectsManager::Get(id)) out.push_back(r);
        return out;
    };
    d.remove = [](int id) { TPCObjectsManager::Remove(id); };
#endif
    return d;
}

RecordDirectory& Current() {
    static RecordDirectory d = RegistryDirectory();
    return d;
}

}  // namespace

const RecordDirectory& Directory() {
    return Current();
}

void SetDirectory(RecordDirectory directory) {
    if (!directory.get && !directory.all && !directory.remove)
        Current() = RegistryDirectory();
    else
        Current() = std::move(directory);
}

}  // namespace QVTPC::lookup
