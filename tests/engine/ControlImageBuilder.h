#pragma once

// Builds the five control PROM images of a test program from named control
// lines. Every step starts idle (no line active, strobes at their resting
// level); a test switches on the lines it needs, step by step:
//
//     ControlImageBuilder b;
//     b.at (0, 3).ramToBus().address (9).counterLoad();
//     b.at (0, 4).counterToOffset().addressAddStrobe();
//     PromImages images = b.images();
//
// Strobes are edge-triggered, so a strobe set on one step pulses for that step
// only (the next idle step returns it to rest); set it on consecutive steps to
// hold it.

#include "engine/PromImages.h"

#include <cstdint>

namespace ostrel
{
class ControlImageBuilder
{
public:
    // Idle byte of each control PROM: active-low lines high, active-high lines
    // low, falling-edge strobes high, rising-edge strobes low.
    static constexpr uint8_t idle72 = 0x1F;
    static constexpr uint8_t idle73 = 0xD4;
    static constexpr uint8_t idle74 = 0x20;
    static constexpr uint8_t idle75 = 0x00;
    static constexpr uint8_t idle76 = 0x06;

    ControlImageBuilder()
    {
        images_[promIC72].assign (controlPromSize, idle72);
        images_[promIC73].assign (controlPromSize, idle73);
        images_[promIC74].assign (controlPromSize, idle74);
        images_[promIC75].assign (controlPromSize, idle75);
        images_[promIC76].assign (controlPromSize, idle76);
    }

    class Step
    {
    public:
        Step (PromImages& images, int half, int step)
            : images_ (images),
              index_ ((size_t) (half * 128 + step))
        {
        }

        // Data bus and offset bus enables.
        Step& ramToBus() { return clear (promIC72, 3); }
        Step& reverbToBus() { return clear (promIC72, 2); }
        Step& counterToBus() { return clear (promIC72, 1); }
        Step& frameCounterToOffset() { return clear (promIC72, 0); }
        Step& counterToOffset() { return clear (promIC73, 7); }

        Step& ramWrite() { return clear (promIC72, 4); }
        Step& latchMarker() { return set (promIC72, 5); }

        // Counter load (optionally only when the zero flag is set) and step code 1..3.
        Step& counterLoad (bool onlyWhenZero = false)
        {
            set (promIC73, 0);
            return onlyWhenZero ? set (promIC74, 7) : clear (promIC74, 7);
        }
        Step& counterStep (int code)
        {
            (code & 2) != 0 ? set (promIC74, 3) : clear (promIC74, 3);
            return (code & 1) != 0 ? set (promIC74, 4) : clear (promIC74, 4);
        }

        Step& adcStrobe() { return clear (promIC73, 2); }
        Step& addressAddStrobe() { return set (promIC73, 3); }
        Step& addressClear() { return clear (promIC73, 4); }
        Step& compare() { return set (promIC73, 5); }
        Step& zeroTestStrobe() { return set (promIC74, 6); }
        Step& displayWrite() { return set (promIC74, 0); }

        // DRAM access: a read into the FIFO of DAC 1 or 2 (0 = none), or with
        // write() the ADC word stored at the DRAM address.
        Step& dramRead (int dac)
        {
            clear (promIC74, 5);
            if (dac == 1)
                return clear (promIC75, 0);
            set (promIC75, 0);
            return dac == 2 ? clear (promIC75, 3) : set (promIC75, 3);
        }
        Step& dramWrite()
        {
            dramRead (0);
            return clear (promIC73, 6);
        }

        // Demultiplexer strobes of DAC1 and DAC2 with the output channel 0..7. Both
        // strobes share the one channel field of the step.
        Step& dac1Strobe (int channel)
        {
            clear (promIC76, 1);
            return channel_ (channel);
        }
        Step& dac2Strobe (int channel)
        {
            clear (promIC76, 2);
            return channel_ (channel);
        }

        // The 4-bit address field of the step.
        Step& address (int a)
        {
            auto& byte = images_[promIC75][index_];
            byte = (uint8_t) ((byte & 0x0F) | ((a & 15) << 4));
            return *this;
        }

    private:
        Step& set (int socket, int bit)
        {
            images_[(size_t) socket][index_] |= (uint8_t) (1u << bit);
            return *this;
        }
        Step& clear (int socket, int bit)
        {
            images_[(size_t) socket][index_] &= (uint8_t) ~(1u << bit);
            return *this;
        }
        Step& channel_ (int channel)
        {
            auto& byte = images_[promIC76][index_];
            byte = (uint8_t) ((byte & ~0x38) | ((channel & 7) << 3));
            return *this;
        }

        PromImages& images_;
        size_t index_;
    };

    Step at (int half, int step) { return Step (images_, half, step); }

    // Both halves get the same lines at this step.
    template <typename Fn>
    void inBothHalves (int step, Fn&& fn)
    {
        auto first = at (0, step);
        fn (first);
        auto second = at (1, step);
        fn (second);
    }

    PromImages& raw() { return images_; }
    const PromImages& images() const { return images_; }

private:
    PromImages images_;
};
} // namespace ostrel
