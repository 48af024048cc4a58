#pragma once
// The end of a start-up measurement, compiled into the small programs that
// the benchmark starts: once the watched window has had its first paint,
// the process prints the CLOCK_MONOTONIC time in nanoseconds, the window's
// flags and its size on one line of standard output and ends at once,
// without tearing anything down.

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWidget>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace bench {

class FirstPaintProbe : public QObject {
public:
    explicit FirstPaintProbe(QWidget *window)
        : m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The paint event of the window comes first; its children paint in
        // the same pass, which has flushed by the time the queued call runs.
        if (event->type() == QEvent::Paint && !m_painted) {
            m_painted = true;
            QMetaObject::invokeMethod(this, &FirstPaintProbe::report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void report()
    {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        std::printf("painted_ns=%lld flags=0x%llx size=%dx%d\n",
                    static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    static_cast<unsigned long long>(m_window->windowFlags().toInt()), m_window->width(),
                    m_window->height());
        std::fflush(stdout);
        _exit(0);
    }

    QWidget *m_window;
    bool m_painted = false;
};

} // namespace bench
