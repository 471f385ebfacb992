// Tablebase test support: tables made by the generator and written into scratch folders, the
// path registered with the engine, and positions of table indices.
#pragma once

#include <string>
#include <vector>

#include "tbgen/retro.h"

// One generator for the whole test program, so that each ending is solved once.
TablebaseGenerator &SharedGenerator();
// The material of an ending name that must be valid, as the generator keeps it.
MATERIAL Ending(const std::string &sName);

// A fresh folder holding the table files of the named endings, removed with everything in it.
class ScratchTables {
  public:
    explicit ScratchTables(const std::vector<std::string> &endings);
    ~ScratchTables();
    ScratchTables(const ScratchTables &) = delete;
    ScratchTables &operator=(const ScratchTables &) = delete;

    const std::string &Path() const { return m_sPath; }
    std::string File(const std::string &sName) const { return m_sPath + "/" + sName; }

  private:
    std::string m_sPath;
};

// The engine's tablebase path set and registered (InitializeEGTB) for the object's life; what the
// registration printed is kept. Afterwards the old path is registered again and the cache released.
class RegisteredPath {
  public:
    explicit RegisteredPath(const std::string &sPath);
    ~RegisteredPath();
    RegisteredPath(const RegisteredPath &) = delete;
    RegisteredPath &operator=(const RegisteredPath &) = delete;

    const std::string &Output() const { return m_sOutput; }
    FLAG Result() const { return m_fResult; }

  private:
    std::string m_sSavedPath;
    std::string m_sOutput;
    FLAG m_fResult;
};

// The men of a table index, white's part given to uFirstColor; false when the index is no position.
bool MenOfIndex(const EGTB_LAYOUT &sLayout, EGTB_INDEX index, uint32_t uFirstColor, TB_MAN *pMen);
// A FEN of the men with the side to move, no castling and no en passant.
std::string FenOfMen(const TB_MAN *pMen, uint32_t uMen, uint32_t uColorToMove);
// The men of a FEN's board (read by the test's own FEN reader); false for a malformed FEN.
bool MenOfFen(const std::string &sFen, std::vector<TB_MAN> *pMen, uint32_t *puColorToMove);

// The engine's score of a stored value, as the probe gives it: mate distances in plies.
int32_t ScoreOfStoredValue(int32_t iValue);
