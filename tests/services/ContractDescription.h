// Reads the contract descriptions back, so tests can hold the generated tables against what was transcribed.
#pragma once

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <filesystem>
#include <algorithm>

namespace testdesc {

// Read gathers the .contract files of one directory into a single Description, whose maps are
// keyed by name. It works line by line: an unindented line opens a class or an enum or records an
// array, and the indented lines after it add members or values to what is open. Nothing stays open
// from one file to the next, but the files share the maps.
struct Member {
    std::string name, type;
    unsigned flags = 0;
};
struct Class {
    std::string name, xml, element;
    bool declaredOrder = false;
    std::vector<Member> members;
};
struct Description {
    std::map<std::string, Class> classes;
    std::map<std::string, std::vector<std::string>> enums;
    std::map<std::string, std::string> arrays; // name -> item element name
};

inline Description Read(const std::string& dir) {
    Description d;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".contract") files.push_back(e.path());
    // Directory iteration has no fixed order. Sorting matters because a later class replaces an
    // earlier one of the same name, while enum values are appended.
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        std::ifstream in(f);
        std::string line;
        Class* cls = nullptr;
        std::vector<std::string>* values = nullptr;
        while (std::getline(in, line)) {
            // Cutting the comment first leaves a comment-only line without words, so it is skipped
            // before line[0] is looked at.
            if (auto h = line.find('#'); h != std::string::npos) line.erase(h);
            std::istringstream s(line);
            std::vector<std::string> w;
            for (std::string x; s >> x;)
                w.push_back(x);
            if (w.empty()) continue;
            auto strip = [](std::string n) { return n.rfind("WSCargas.", 0) == 0 ? n.substr(9) : n; };
            if (line[0] == ' ') {
                if (cls) {
                    // The words after name and type are or-ed together: "optional nillable" gives
                    // 1 | 4 = 5. An unknown word adds 0.
                    Member m{w[0], w[1], 0};
                    for (size_t i = 2; i < w.size(); ++i)
                        m.flags |= w[i] == "optional"      ? 1
                                   : w[i] == "nillable"    ? 4
                                   : w[i] == "unbounded"   ? 2
                                   : w[i] == "unqualified" ? 8
                                   : w[i] == "ref"         ? 128
                                                           : 0;
                    cls->members.push_back(m);
                } else if (values) {
                    values->insert(values->end(), w.begin(), w.end());
                }
                continue;
            }
            cls = nullptr;
            values = nullptr;
            if (w[0] == "class") {
                Class c;
                c.name = strip(w[1]);
                for (auto& a : w) {
                    if (a.rfind("xml=", 0) == 0) c.xml = a.substr(4);
                    if (a.rfind("element=", 0) == 0) c.element = a.substr(8);
                    if (a == "declared-order") c.declaredOrder = true;
                }
                // The pointer stays valid while other classes are added, since std::map does not
                // move its elements.
                cls = &(d.classes[c.name] = c);
            } else if (w[0] == "enum") {
                values = &d.enums[strip(w[1])];
            } else if (w[0] == "array") {
                // Without an item= word the array gets no entry.
                for (auto& a : w)
                    if (a.rfind("item=", 0) == 0) d.arrays[strip(w[1])] = a.substr(5);
            }
        }
    }
    return d;
}

} // namespace testdesc
