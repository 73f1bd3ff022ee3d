// The component at the root of the game scene. When the scene starts it
// empties the registry, loads the chosen save slot or lets the scene's
// initialisation points build a new world (the player first, identity 0),
// and runs the 40-second autosave. It owns the save slots: file names
// ("/SkolvaranSaveFile_" + slot + "_v" + version in the data directory),
// files of older versions, labels, the latest slot and when saving is
// allowed. A slot that cannot be loaded is reported, moved aside into
// "damaged_saves" in the data directory and replaced by a new world (while
// it cannot be moved aside, nothing writes over it). A slot whose links name
// records that no longer exist loads with those links dropped (a warning
// each). Saving drops such links from the live world first, writes a
// temporary file, syncs it and renames it over the slot; a save that is not
// written tells the player why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/scene/Component.hpp"

namespace QVTPC {

namespace save {
struct SlotWrite;
}

class RootInitializer : public engine::Component {
  public:
    static constexpr float AutoSavePeriod = 40.0f;
    static constexpr int DefaultNewGameLevel = 3;
    static constexpr float TutorialVisibility = 100.0f;
    static constexpr float GameVisibility = 30.0f;
    // Folder of the data directory that keeps slots that failed to load.
    static constexpr const char* DamagedFolder = "damaged_saves";

    bool TutorialMode = false;

    static inline RootInitializer* inst = nullptr;
    static inline int saveSlotsCount = 2;
    static inline int CurrentSaveIndex = 0;

    static RootInitializer* Inst();
    static int SaveSlotsCount() { return saveSlotsCount; }
    static void SetSaveSlotsCount(int count) { saveSlotsCount = count; }

    struct SaveOutcome {
        bool saved = false;
        std::string file;                  // the running version's file of the slot
        std::vector<std::string> reasons;  // why it was not written, the first the one that matters most
        std::vector<std::string> repairs;  // links to records that no longer exist, dropped before writing
        bool pending = false;              // captured and being written in the background
    };

    static bool IsSaveAvailable();
    // Every save condition that does not hold now, as short texts; empty
    // exactly when IsSaveAvailable().
    static std::vector<std::string> SaveRefusals();
    // Writes the slot when saving is allowed; true when the file was written.
    // A slot index outside 0..saveSlotsCount is a programming error.
    static bool Save(int slotIndex) { return TrySave(slotIndex).saved; }
    // Save with its answer. The player is told either way (SaveConditions::messages).
    static SaveOutcome TrySave(int slotIndex);
    static bool IsSlotSaved(int slotIndex);
    static bool IsSaveFileExist(int index) { return IsSlotSaved(index); }
    static int GetLastSavedSlot();
    static std::string GetSaveLabel(int slotIndex);
    static bool IsSaveSlotCorrect(int index);
    // The running version's file of the slot, and the file to read for it
    // (that one, else the last file of an older version).
    static std::string FullFileNameVersion(int index);
    static std::string FullFileName(int index);

    // An autosave captured in one frame and written on a worker: once it is done (or,
    // with `wait`, after waiting for it) it is reported as a save is, and its outcome
    // answered; nothing while none is pending or, without `wait`, it is still running.
    static std::optional<SaveOutcome> FinishPendingSave(bool wait);
    static bool SaveInProgress();
    // Replayed runs (headless): a background save is reported in the frame after it
    // was taken, waiting for the worker if need be, never whenever it happens to end.
    static inline bool ReportSavesInNextFrame = false;

    // Scene statics back to their start values (tests).
    static void ResetStatics();

    void Configure(const nlohmann::json& config) override;
    void Awake() override;
    void Update() override;
    void OnDestroy() override;

    // New world from the initialisation points of this node and below.
    void Init();
    void AutoSave();
    // Path of the backup a damaged slot was moved to by the last failed load.
    const std::filesystem::path& LastDamagedBackup() const { return lastDamagedBackup_; }

  private:
    void Load(int slotIndex);
    // `quietWhenUnavailable`: a refusal by the save conditions alone is not
    // shown (the autosave, which tries again 40 s later).
    // `background`: capture now, encode and write on a worker (the autosave).
    static SaveOutcome SaveSlot(int slotIndex, bool quietWhenUnavailable, bool background);
    static void Refuse(SaveOutcome& out, int slotIndex, std::vector<std::string> why, bool failure,
                       bool quietWhenUnavailable);
    static void Report(SaveOutcome& out, int slotIndex, const save::SlotWrite& written,
                       bool quietWhenUnavailable);

    std::filesystem::path lastDamagedBackup_;
    // Slot files that failed to load and could not be moved aside: saving
    // leaves them alone so the player never loses them to an overwrite.
    static inline std::set<std::string> keptDamaged_;
};

void RegisterRootComponents();

}  // namespace QVTPC
