#pragma once

#include "GcodeCore/PrintJob.h"
#include "GcodeCore/SegmentKind.h"
#include "GcodeText/GcodeLineIndex.h"
#include "GcodeText/GcodeLineStore.h"
#include "GcodeText/LiveLayerMapper.h"
#include "GcodeText/SharedBytes.h"

#include <QObject>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace stratavue {

class BackgroundWork;

// The text side of one document: its G-code text (the file, or the G-code entry of a 3MF plate
// archive that the reader parses), the text's line index and line store, whether the document
// is a mesh without text, and once a job is attached its layer start lines, the kinds present
// and the live-following mapper. Everything long runs on worker threads; GUI thread only.
class DocumentSourceModel : public QObject {
    Q_OBJECT
public:
    // The G-code text of a document's bytes: the bytes themselves or, for a plate archive, its
    // G-code entry (none when it has none that can be read). Runs on the loading thread.
    using TextSource = std::function<std::optional<SharedBytes>(const SharedBytes& data, bool isArchive)>;
    static std::optional<SharedBytes> gcodeText(const SharedBytes& data, bool isArchive);

    // Without a builder no live mapper is ever made. `textSource` (for tests): empty, gcodeText.
    explicit DocumentSourceModel(std::shared_ptr<const LiveLayerMapperBuilder> mapperBuilder = nullptr,
                                 TextSource textSource = {}, QObject* parent = nullptr);
    ~DocumentSourceModel() override;

    // Starts extracting and indexing the text and returns at once; loadFinished follows, once the
    // text is published or when there is none. url only serves the format detection. Meant to be
    // called once per document.
    void load(SharedBytes data, const std::filesystem::path& url);
    // Stops a running load: nothing of it is published. loadFinished is not emitted.
    void cancelLoad();
    // Takes the layer facts of the job (layer starts, then the kinds, computed on a worker);
    // does nothing once a job with layers was attached.
    void attach(std::shared_ptr<const PrintJob> job);
    // Stops every task of the model (the window closes); nothing of them is published.
    void stop();

    const std::optional<SharedBytes>& text() const { return text_; }
    const GcodeLineIndex& lineIndex() const { return lineIndex_; }
    // Present exactly when the text was loaded.
    GcodeLineStore* lineStore() const { return lineStore_.get(); }
    bool isMeshSource() const { return isMeshSource_; }
    // The text has more lines than the store can number: no store is made.
    bool isTextTooLong() const { return isTextTooLong_; }
    // First source line (1-based) of each layer → that layer's index.
    const std::unordered_map<std::int64_t, int>& layerStarts() const { return layerStarts_; }
    // The kinds present in the job, in SegmentKind order.
    const std::vector<SegmentKind>& presentKinds() const { return presentKinds_; }
    const std::optional<LiveLayerMapper>& liveMapper() const { return liveMapper_; }
    // Layers of the attached job; 0 when none is attached.
    std::int64_t layerCount() const { return layerCount_; }
    bool isLoading() const;
    // The load ended on a failure to read the text: there will be no line store.
    bool isTextUnreadable() const { return isTextUnreadable_; }

signals:
    // Each notifies only when the value changed, but lineStoreChanged, which its one write emits.
    void textChanged();
    void lineIndexChanged();
    void lineStoreChanged();
    void isMeshSourceChanged();
    void layerStartsChanged();
    void presentKindsChanged();
    void liveMapperChanged();
    void isTextUnreadableChanged();
    // The load has published its text, or ended with nothing to publish (none, or unreadable).
    void loadFinished();

private:
    void publish(std::optional<SharedBytes> text, GcodeLineIndex index, std::optional<GcodeLineStore::Scan> scan);
    void startLiveMapperIfReady();

    std::shared_ptr<const LiveLayerMapperBuilder> mapperBuilder_;
    TextSource textSource_;
    std::optional<SharedBytes> text_;
    GcodeLineIndex lineIndex_;
    std::unique_ptr<GcodeLineStore> lineStore_;
    bool isMeshSource_ = false;
    bool isTextTooLong_ = false;
    bool isTextUnreadable_ = false;
    std::unordered_map<std::int64_t, int> layerStarts_;
    std::vector<SegmentKind> presentKinds_;
    std::optional<LiveLayerMapper> liveMapper_;
    std::int64_t layerCount_ = 0;

    std::unique_ptr<BackgroundWork> loadWork_;
    std::unique_ptr<BackgroundWork> factsWork_;
    std::unique_ptr<BackgroundWork> mapperWork_;
    bool mapperStarted_ = false; // the mapper is built at most once, even when none came out
    bool loading_ = false;
};

} // namespace stratavue
