// SPDX-FileCopyrightText: 2026 The ORVA-Setup contributors
// SPDX-License-Identifier: GPL-3.0-or-later

#ifndef JOBQUEUE_H
#define JOBQUEUE_H

#include "assignments.h"
#include "orvaprotocol.h"

#include <QList>

namespace OrvaMqtt {

// What a controller is asked to do: one exchange, or two for Run.
struct Job
{
    enum Kind { Connect, Write, Save, Run, Read };
    Kind kind = Connect;
    Orva::Assignments changes; // Write
};

// The jobs that wait for a controller's one exchange in flight. A job of the
// last one's kind merges into it, field by field, the later value winning;
// a save moves to the end, since one save stores the latest record, and the
// changes it parted become one; past maxJobs, a job that would add one is
// refused. So a flood of commands costs a few exchanges and bounded memory.
class JobQueue
{
public:
    static constexpr int maxJobs = 16;

    // False when the queue is full and `job` was not taken.
    bool add(const Job &job);
    Job takeFirst() { return m_jobs.takeFirst(); }
    void clear() { m_jobs.clear(); }
    bool isEmpty() const { return m_jobs.isEmpty(); }
    int size() const { return int(m_jobs.size()); }
    const QList<Job> &jobs() const { return m_jobs; }

    // The record of a controller that holds `current` once every waiting job
    // has been done.
    Orva::Config expectedAfter(const Orva::Config &current) const;

private:
    void moveSaveToEnd();

    QList<Job> m_jobs;
};

} // namespace OrvaMqtt

#endif // JOBQUEUE_H
