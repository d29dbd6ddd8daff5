// The masks of TO_CHAR, TO_DATE and TO_NUMBER read once for the whole process.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace db::ora {

// Masks read once for the whole process: shared by every thread, kept by whoever reads one while another
// thread drops the lot (a statement with hundreds of masks), and gone with the library.
template <class Mask> class MaskCache {
public:
    std::shared_ptr<const Mask> Find(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = masks_.find(text);
        return it == masks_.end() ? nullptr : it->second;
    }
    std::shared_ptr<const Mask> Keep(const std::string& text, Mask mask) {
        auto kept = std::make_shared<const Mask>(std::move(mask));
        std::lock_guard<std::mutex> lock(mutex_);
        if (masks_.size() > 256) masks_.clear();
        masks_.emplace(text, kept);
        return kept;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::shared_ptr<const Mask>> masks_;
};

} // namespace db::ora
