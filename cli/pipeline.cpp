#include "pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "streams.h"
#include "vantrel_sse2.h"

namespace vantrel::cli {

namespace {

constexpr std::size_t BATCH_SIZE = std::size_t{256} << 10;
constexpr std::size_t READ_SIZE = std::size_t{64} << 10;
constexpr std::size_t IN_FLIGHT = 6;

// How many "\n" the bytes hold: sixteen bytes a step with SSE2, rather than
// a call for each line.
std::uint64_t countLines(std::string_view bytes)
{
    std::uint64_t count = 0;
    std::size_t i = 0;
#if VANTREL_SSE2
    const __m128i lf = _mm_set1_epi8('\n');
    for (; i + 16 <= bytes.size(); i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
        // A clear of the lowest bit per "\n": std::popcount would be a library
        // call without the POPCNT instruction, and most steps find none.
        for (auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))); found != 0;
             found &= found - 1)
            ++count;
    }
#endif
    return count +
           static_cast<std::uint64_t>(std::count(bytes.begin() + static_cast<std::ptrdiff_t>(i), bytes.end(), '\n'));
}

void convertBatch(Batch& batch, LineConverter& converter)
{
    if (batch.tooLong) {
        converter.begin(batch);
        converter.skipped(batch.firstLine, batch);
        batch.lines = 1;
        return;
    }
    converter.begin(batch);
    std::string_view rest = batch.input.view();
    std::uint64_t number = batch.firstLine;
    for (; !rest.empty(); ++number) {
        const std::size_t lf = rest.find('\n');
        std::string_view line = rest.substr(0, lf);
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.size() > MAX_LINE)
            converter.skipped(number, batch);
        else
            converter.convert(line, number, batch);
    }
    batch.lines = number - batch.firstLine;
}

// Batches converted by worker threads, one converter each, and given back
// in the order they were handed in.
class Workers {
public:
    explicit Workers(const std::function<std::unique_ptr<LineConverter>()>& makeConverter)
    {
        const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, MAX_WORKERS);
        for (unsigned i = 0; i < count; ++i) {
            converters_.push_back(makeConverter());
            try {
                threads_.emplace_back([this, converter = converters_.back().get()] { work(*converter); });
            } catch (const std::system_error&) {
                break;  // fewer threads, or none: see hand()
            }
        }
    }

    ~Workers()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        for (std::thread& t : threads_)
            t.join();
    }

    void hand(Batch* batch)
    {
        handed_.push_back(batch);
        if (threads_.empty()) {  // no thread to be had: converted here and now
            convertBatch(*batch, *converters_.front());
            finished_.push_back(batch);
            return;
        }
        {
            const std::lock_guard lock(mutex_);
            todo_.push_back(batch);
        }
        changed_.notify_all();
    }

    [[nodiscard]] std::size_t busy() const { return handed_.size(); }

    [[nodiscard]] bool oldestDone()
    {
        const std::lock_guard lock(mutex_);
        return !handed_.empty() && isFinished(handed_.front());
    }

    // The oldest batch handed in, once converted.
    Batch* takeOldest()
    {
        Batch* oldest = handed_.front();
        handed_.pop_front();
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return isFinished(oldest); });
        finished_.erase(std::find(finished_.begin(), finished_.end(), oldest));
        return oldest;
    }

private:
    static constexpr unsigned MAX_WORKERS = 4;

    bool isFinished(const Batch* batch) const
    {
        return std::find(finished_.begin(), finished_.end(), batch) != finished_.end();
    }

    void work(LineConverter& converter)
    {
        for (;;) {
            Batch* batch = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
                if (todo_.empty())
                    return;
                batch = todo_.front();
                todo_.pop_front();
            }
            try {
                convertBatch(*batch, converter);
            } catch (const std::bad_alloc&) {
                batch->outOfMemory = true;  // thrown again on the reading thread, which reports it
            }
            {
                const std::lock_guard lock(mutex_);
                finished_.push_back(batch);
            }
            changed_.notify_all();
        }
    }

    std::vector<std::unique_ptr<LineConverter>> converters_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Batch*> todo_;
    std::vector<Batch*> finished_;
    std::deque<Batch*> handed_;  // this thread's own record, in input order
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// Appends up to READ_SIZE bytes of input; says whether the input had that
// many at hand (false: it has ended, or a pipe or terminal has no more yet).
bool readMore(Input& input, InputBytes& into, bool& ended)
{
    const std::size_t n = input.read(into.room(READ_SIZE), READ_SIZE);
    into.commit(n);
    ended = n == 0;
    return n == READ_SIZE;
}

}  // namespace

void InputBytes::assign(std::string_view bytes)
{
    size_ = 0;
    if (!bytes.empty())  // no copy from the null pointer of an empty view
        std::memcpy(room(bytes.size()), bytes.data(), bytes.size());
    size_ = bytes.size();
}

char* InputBytes::room(std::size_t count)
{
    if (capacity_ - size_ < count) {
        const std::size_t capacity = std::max(size_ + count, capacity_ * 2);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);  // not zeroed: it is written before read
        if (size_ > 0)
            std::memcpy(grown.get(), data_.get(), size_);
        data_ = std::move(grown);
        capacity_ = capacity;
    }
    return data_.get() + size_;
}

bool convertLines(Input& input, Output& output, Reporter& reporter, bool numberAhead,
                  const std::function<std::unique_ptr<LineConverter>()>& makeConverter,
                  const std::function<void(Batch&)>& beforeHanding)
{
    // The batches outlive the workers: when an error ends this early, the
    // workers finish what they hold before the batches go.
    std::vector<std::unique_ptr<Batch>> batches;
    std::vector<Batch*> idle;
    for (std::size_t i = 0; i < IN_FLIGHT; ++i) {
        batches.push_back(std::make_unique<Batch>());
        idle.push_back(batches.back().get());
    }
    Workers workers(makeConverter);
    bool failed = false;
    std::uint64_t written = 0;  // lines whose results are out
    const auto writeOldest = [&] {
        Batch* done = workers.takeOldest();
        if (done->outOfMemory)
            throw std::bad_alloc();
        for (const auto& [line, why] : done->failures)
            reporter.atLine(input.name(), numberAhead ? line : written + line, why);
        written += done->lines;
        failed = failed || !done->failures.empty();
        output.write(done->output);
        idle.push_back(done);
    };

    InputBytes carry;  // the start of a line whose end is not in yet
    std::uint64_t nextLine = 1;
    std::uint64_t bytes = 0;
    bool ended = false;
    bool plenty = true;  // the last read filled its buffer
    while (!ended || !carry.empty()) {
        if (idle.empty())
            writeOldest();
        Batch& batch = *idle.back();
        idle.pop_back();
        batch.input.swap(carry);
        carry.clear();
        batch.output.clear();
        batch.failures.clear();
        batch.tooLong = false;
        batch.outOfMemory = false;
        batch.firstLine = numberAhead ? nextLine : 1;
        batch.lines = 0;
        batch.proved.reset();

        // Whole lines: a batch's worth, or what the input has at hand.
        std::size_t searched = 0;  // bytes searched for "\n" so far
        std::size_t linesEnd = 0;  // the end of the batch's last whole line
        for (;;) {
            if (batch.input.size() > searched) {
                const std::string_view fresh(batch.input.data() + searched, batch.input.size() - searched);
                if (const std::size_t lf = fresh.rfind('\n'); lf != std::string_view::npos)
                    linesEnd = searched + lf + 1;
                searched = batch.input.size();
            }
            // The line being read, alone, is measured: a "\r" at the limit may
            // still be followed by its "\n".
            const std::size_t partial = batch.input.size() - linesEnd;
            const bool tooLong =
                partial > MAX_LINE + 1 || (partial == MAX_LINE + 1 && batch.input.view().back() != '\r');
            if (linesEnd > 0 && (batch.input.size() >= BATCH_SIZE || !plenty || tooLong)) {
                carry.assign(batch.input.view().substr(linesEnd));
                batch.input.shrink(linesEnd);
                break;
            }
            if (ended)
                break;  // the last line, without its "\n"
            if (tooLong) {
                // Too long to hold: skip to the end of the line, keeping nothing.
                batch.tooLong = true;
                for (;;) {
                    batch.input.clear();
                    readMore(input, batch.input, ended);
                    bytes += batch.input.size();
                    if (const std::size_t lf = batch.input.view().find('\n'); lf != std::string_view::npos) {
                        carry.assign(batch.input.view().substr(lf + 1));
                        break;
                    }
                    if (ended)
                        break;
                }
                batch.input.clear();
                break;
            }
            // What is done goes out before waiting for input. When the input
            // comes a little at a time (a terminal, a pipe), all of it: a
            // line typed in is answered before the next is read.
            while (workers.busy() > 0 && (!plenty || workers.oldestDone()))
                writeOldest();
            output.flush();
            const std::size_t before = batch.input.size();
            plenty = readMore(input, batch.input, ended);
            bytes += batch.input.size() - before;
            reporter.progress(input.name(), bytes, input.size());
        }
        if (!batch.tooLong && batch.input.empty()) {
            idle.push_back(&batch);
            continue;
        }
        if (numberAhead)
            nextLine += batch.tooLong ? 1 : countLines(batch.input.view());
        if (beforeHanding)
            beforeHanding(batch);
        workers.hand(&batch);
    }
    while (workers.busy() > 0)
        writeOldest();
    return failed;
}

}  // namespace vantrel::cli
