#pragma once
// What every part of the main window holds: the program and the window the part belongs to. A part
// reaches its siblings' controls through win(), never through the program object.
class Program;
class MainWin;

class MainWinPart {
public:
    MainWinPart(const MainWinPart&) = delete;
    MainWinPart& operator=(const MainWinPart&) = delete;

protected:
    MainWinPart(Program& prg, ::MainWin& win) : prg_(prg), win_(win) {}
    virtual ~MainWinPart() = default;

    ::MainWin& win() { return win_; }
    const ::MainWin& win() const { return win_; }

    Program& prg_;

private:
    ::MainWin& win_;
};
