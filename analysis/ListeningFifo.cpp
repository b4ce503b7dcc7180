/*
 * Queues blocks in two rings: one of mono samples, one of records whose numSamples tells pop how
 * many samples belong to each. push publishes the samples before the record and pop reads the
 * record first, so a record that is ready has its samples ready too. Until prepare is called both
 * rings have room for nothing, and push refuses each block.
 */
#include "ListeningFifo.h"

void ListeningFifo::prepare (int capacitySamples, int capacityBlocks)
{
    // AbstractFifo keeps one slot free to tell full from empty.
    sampleRing.assign ((size_t) capacitySamples + 1, 0.0f);
    blockRing.assign ((size_t) capacityBlocks + 1, {});
    sampleFifo.setTotalSize ((int) sampleRing.size());
    blockFifo.setTotalSize ((int) blockRing.size());
    droppedSinceLastPush = 0;
    dropped = 0;
}

void ListeningFifo::release()
{
    // A size of 1 leaves no free slot and nothing ready: pop returns false before it touches the
    // empty vectors, and push refuses each block, still counting it as dropped.
    sampleFifo.setTotalSize (1);
    blockFifo.setTotalSize (1);
    sampleRing = {};
    blockRing = {};
}

bool ListeningFifo::push (const juce::AudioBuffer<float>& block, int numChannels, ListeningBlock info) noexcept
{
    const auto n = block.getNumSamples();
    numChannels = juce::jmin (numChannels, block.getNumChannels());

    // Both rings are checked before either is written, so a refused block leaves no samples
    // without a record. With 400 samples free, a block of 512 is lost whole.
    if (sampleFifo.getFreeSpace() < n || blockFifo.getFreeSpace() < 1)
    {
        ++droppedSinceLastPush;
        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    const auto gain = numChannels > 0 ? 1.0f / (float) numChannels : 0.0f;
    int offset = 0;

    {
        // The write may wrap: in a ring of 9 slots with the write index at 6, 5 samples go to
        // slots 6 to 8, then 0 and 1. The reader can see them once scope ends with this inner
        // block.
        const auto scope = sampleFifo.write (n);

        for (const auto& [start, size] : { std::pair { scope.startIndex1, scope.blockSize1 },
                                          std::pair { scope.startIndex2, scope.blockSize2 } })
        {
            if (size <= 0)
                continue;

            auto* dest = sampleRing.data() + start;

            // Stereo, the usual case, in one pass over the ring: plain loops that
            // the compiler vectorises beat two passes of the framework's operations.
            if (numChannels == 0)
            {
                std::fill_n (dest, size, 0.0f);
            }
            else if (numChannels == 1)
            {
                std::copy_n (block.getReadPointer (0, offset), size, dest);
            }
            else
            {
                const auto* left = block.getReadPointer (0, offset);
                const auto* right = block.getReadPointer (1, offset);

                for (int i = 0; i < size; ++i)
                    dest[i] = (left[i] + right[i]) * gain;

                for (int ch = 2; ch < numChannels; ++ch)
                {
                    const auto* more = block.getReadPointer (ch, offset);

                    for (int i = 0; i < size; ++i)
                        dest[i] += more[i] * gain;
                }
            }

            offset += size;
        }
    }

    info.numSamples = n;
    info.droppedBefore = droppedSinceLastPush;
    droppedSinceLastPush = 0;

    const auto scope = blockFifo.write (1);
    blockRing[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)] = info;
    return true;
}

bool ListeningFifo::pop (ListeningBlock& info, std::vector<float>& samples)
{
    if (blockFifo.getNumReady() < 1)
        return false;

    {
        // The record is copied before the scope ends and hands its slot back to the writer.
        const auto scope = blockFifo.read (1);
        info = blockRing[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
    }

    samples.resize ((size_t) info.numSamples);
    const auto scope = sampleFifo.read (info.numSamples);

    if (scope.blockSize1 > 0)
        std::copy_n (sampleRing.data() + scope.startIndex1, scope.blockSize1, samples.data());

    if (scope.blockSize2 > 0)
        std::copy_n (sampleRing.data() + scope.startIndex2, scope.blockSize2, samples.data() + scope.blockSize1);

    return true;
}
