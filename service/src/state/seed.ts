import type { ServiceConfig } from '../config.ts';
import { hashPassword } from './passwords.ts';
import type { Exam, FaceProfile, Question, SecurityPolicy, Space, Student, User } from './types.ts';

// The demo world: one student in two schools, with exams that cover every
// question kind the runner shows, timed and untimed, each recorder on and
// off, one exam behind a PIN and one behind a face check.

export interface Seed {
  users: User[];
  spaces: Space[];
  students: Student[];
  faceProfiles: FaceProfile[];
  exams: Exam[];
}

const DAY_MS = 24 * 3600 * 1000;

function svgPicture(body: string, width = 320, height = 200): string {
  const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}"><rect width="100%" height="100%" fill="#f7f7f2"/>${body}</svg>`;
  return `data:image/svg+xml;base64,${Buffer.from(svg).toString('base64')}`;
}

const TRIANGLE = svgPicture(
  '<polygon points="40,170 280,170 40,30" fill="none" stroke="#1b4d89" stroke-width="4"/>' +
    '<text x="150" y="192" font-size="16" fill="#222">8 cm</text>' +
    '<text x="8" y="105" font-size="16" fill="#222">6 cm</text>' +
    '<rect x="40" y="150" width="20" height="20" fill="none" stroke="#1b4d89" stroke-width="2"/>',
);
const ANIMAL_CELL = svgPicture('<ellipse cx="160" cy="100" rx="120" ry="70" fill="#f6c7b6" stroke="#8a3b2a" stroke-width="3"/><circle cx="170" cy="95" r="26" fill="#8a3b2a"/>');
const PLANT_CELL = svgPicture('<rect x="50" y="30" width="220" height="140" fill="#c8e6b0" stroke="#2e6b1f" stroke-width="6"/><circle cx="200" cy="100" r="24" fill="#2e6b1f"/>');

function policy(overrides: Partial<SecurityPolicy>): SecurityPolicy {
  return {
    requireFaceVerification: false,
    requireLiveness: false,
    faceConfidenceThreshold: 0.8,
    continuousVerification: { enabled: false, intervalSec: 120 },
    requireFullscreen: true,
    maxFocusViolations: 5,
    terminateOnFocusLoss: false,
    terminateOnHardStopViolation: false,
    allowClipboard: false,
    allowSecondMonitor: false,
    blockVirtualMachine: false,
    blockScreenShare: true,
    blockedProcesses: ['obs', 'anydesk', 'teamviewer', 'discord'],
    heartbeatIntervalSec: 10,
    allowedClients: ['desktop'],
    recordAudio: false,
    audioChunkSeconds: 30,
    audioBitrateKbps: 24,
    audioRequireConsent: true,
    recordWebcam: false,
    webcamIntervalSeconds: 12,
    webcamBurstOnCriticalEvent: true,
    webcamRequireConsent: true,
    recordScreen: false,
    screenIntervalSeconds: 10,
    screenRequireConsent: true,
    ...overrides,
  };
}

export function question(id: string, fields: Partial<Question> & Pick<Question, 'type' | 'question' | 'key'>): Question {
  return {
    id,
    options: [],
    assets: {},
    questionImage: null,
    explanation: null,
    timeLimit: null,
    allowAnswerChange: true,
    mark: 2,
    questionSection: null,
    lessonNote: [],
    ...fields,
  };
}

const opts = (...labels: string[]) => labels.map((label) => ({ label }));

export function buildSeed(config: ServiceConfig, nowMs = Date.now()): Seed {
  const start = new Date(nowMs - DAY_MS).toISOString();
  const end = new Date(nowMs + 30 * DAY_MS).toISOString();
  const user: User = {
    id: 'user-demo',
    username: config.demoUsername.trim().toLowerCase(),
    passwordHash: hashPassword(config.demoPassword),
    firstName: 'Ada',
    lastName: 'Okafor',
    profileImageUrl: null,
    isVerified: true,
  };
  const spaces: Space[] = [
    { id: 'space-marigold', name: 'Marigold Secondary School', alias: 'marigold', logoUrl: null },
    { id: 'space-riverside', name: 'Riverside College', alias: 'riverside', logoUrl: null },
  ];
  const ss2 = { id: 'cg-ss2', name: 'SS 2' };
  const y11 = { id: 'cg-y11', name: 'Year 11' };
  const students: Student[] = [
    {
      id: 'student-marigold-ada', userId: user.id, spaceId: 'space-marigold', firstName: 'Ada', lastName: 'Okafor',
      middleName: 'Chioma', admissionNumber: 'MSS/2024/017', profilePicture: null,
      schoolClass: { id: 'class-ss2a', name: 'SS 2A', classGroup: ss2 },
    },
    {
      id: 'student-riverside-ada', userId: user.id, spaceId: 'space-riverside', firstName: 'Ada', lastName: 'Okafor',
      middleName: null, admissionNumber: 'RC-11-204', profilePicture: null,
      schoolClass: { id: 'class-y11b', name: 'Year 11 B', classGroup: y11 },
    },
  ];
  const faceProfiles: FaceProfile[] = [
    {
      id: 'face-demo', userId: user.id, embeddingVersion: 'v2', consentAcceptedAt: start,
      createdAt: start, updatedAt: start,
    },
  ];
  const common = {
    startDate: start, endDate: end, passMark: 50, strictMode: true, maxWarningCount: 3, enabled: true,
    showCalculator: false, showCorrections: false, showScoreOnSubmission: true, shuffleCBTQuestions: false,
    showLeaderboard: false, autoMarkTheory: false, showPrevCorrectAnswer: false, forwardFlow: false,
    studyMode: false, pin: null, assets: { examTemplates: ['classic'] },
  };
  const exams: Exam[] = [
    {
      ...common,
      id: 'exam-maths-mock', name: 'Mathematics Mock', spaceId: 'space-marigold', classGroupId: ss2.id,
      subject: { id: 'subj-maths', name: 'Mathematics' }, examGroup: { id: 'eg-marigold-mocks', name: 'Second Term Mocks' },
      duration: 30, showCalculator: true, publicUrl: 'https://pellomarin.example/cbt/maths-mock',
      instruction: '<p>Answer <strong>all</strong> questions. You have 30 minutes. A calculator is available.</p>',
      policy: policy({ recordAudio: true, recordWebcam: true, recordScreen: true }),
      questions: [
        question('q-maths-1', {
          type: 'objective', question: 'What is $$\\frac{3}{4}$$ of 20?', options: opts('10', '15', '12', '18'),
          key: { kind: 'single', option: 1 },
          questionSection: { id: 'sec-maths-a', name: 'Section A', instruction: '<p>Pick one option for each question.</p>' },
        }),
        question('q-maths-2', {
          type: 'objective', question: 'Which of these numbers are prime?', options: opts('2', '9', '11', '15'),
          assets: { allowMultipleCorrect: true, partialScoring: true, deductIncorrect: false },
          key: { kind: 'multiple', options: [0, 2] },
        }),
        question('q-maths-3', {
          type: 'objective', question: 'Solve $$x^2 - 5x + 6 = 0$$.',
          options: opts('$$x = 2$$ or $$x = 3$$', '$$x = -2$$ or $$x = -3$$', '$$x = 1$$ or $$x = 6$$', '$$x = 5$$ only'),
          timeLimit: 90, key: { kind: 'single', option: 0 },
        }),
        question('q-maths-4', {
          type: 'true_or_false', question: '$$\\sqrt{2}$$ is a rational number.', options: opts('True', 'False'),
          key: { kind: 'single', option: 1 }, mark: 1,
        }),
        question('q-maths-5', {
          type: 'theory', mark: 5, questionImage: TRIANGLE, key: { kind: 'none' },
          question: '<p>The right-angled triangle in the picture has legs of 6 cm and 8 cm.</p><p>Find the length of the hypotenuse. Show your working; you may add a picture of it.</p>',
          questionSection: { id: 'sec-maths-b', name: 'Section B', instruction: '<p>Show all your working.</p>' },
        }),
      ],
    },
    {
      ...common,
      id: 'exam-english-essay', name: 'English Language', spaceId: 'space-marigold', classGroupId: ss2.id,
      subject: { id: 'subj-english', name: 'English Language' }, examGroup: { id: 'eg-marigold-mocks', name: 'Second Term Mocks' },
      duration: 0, pin: config.demoExamPin, showScoreOnSubmission: false,
      publicUrl: 'https://pellomarin.example/cbt/english', instruction: '<p>Your teacher will give you the pin for this CBT.</p>',
      policy: policy({ allowClipboard: true, heartbeatIntervalSec: 15 }),
      questions: [
        question('q-eng-1', {
          type: 'theory', mark: 10, key: { kind: 'none' },
          question: '<p>Write a short paragraph (about 80 words) about your favourite place. Use <strong>at least two</strong> adjectives and <em>one</em> simile.</p><ul><li>Say where it is.</li><li>Say why you like it.</li></ul>',
          questionSection: { id: 'sec-eng-a', name: 'Composition', instruction: '<p>Write in full sentences.</p>' },
        }),
        question('q-eng-2', {
          type: 'objective', question: 'Choose the correctly spelt word.', options: opts('Accomodation', 'Accommodation', 'Acommodation', 'Accommadation'),
          key: { kind: 'single', option: 1 },
        }),
        question('q-eng-3', {
          type: 'poll', question: 'How did you prepare for this paper?', options: opts('Past questions', 'Reading novels', 'Group study', 'No special preparation'),
          key: { kind: 'none' }, mark: 0,
        }),
      ],
    },
    {
      ...common,
      id: 'exam-biology-practical', name: 'Biology Practical', spaceId: 'space-riverside', classGroupId: y11.id,
      subject: { id: 'subj-biology', name: 'Biology' }, examGroup: { id: 'eg-riverside-term', name: 'End of Term' },
      duration: 20, publicUrl: 'https://pellomarin.example/cbt/biology',
      instruction: '<p>This CBT checks your face before it starts and from time to time while you write.</p>',
      policy: policy({
        requireFaceVerification: true, requireLiveness: true, faceConfidenceThreshold: 0.8,
        continuousVerification: { enabled: true, intervalSec: 60 }, recordWebcam: true, webcamIntervalSeconds: 15,
      }),
      questions: [
        question('q-bio-1', {
          type: 'objective', question: 'Which picture shows a plant cell?',
          options: [{ label: 'Picture A', image: ANIMAL_CELL }, { label: 'Picture B', image: PLANT_CELL }],
          key: { kind: 'single', option: 1 }, allowAnswerChange: false,
        }),
        question('q-bio-2', {
          type: 'theory', mark: 4, key: { kind: 'none' },
          question: '<p>Name <strong>two</strong> structures found in plant cells but not in animal cells, and give the job of each.</p>',
          lessonNote: [{ id: 'ln-cells', topic: '<p>Cell structure</p>' }],
        }),
      ],
    },
    {
      ...common,
      id: 'exam-physics-quiz', name: 'Physics Quiz', spaceId: 'space-riverside', classGroupId: y11.id,
      subject: { id: 'subj-physics', name: 'Physics' }, examGroup: { id: 'eg-riverside-term', name: 'End of Term' },
      duration: 0, shuffleCBTQuestions: true, forwardFlow: true, assets: { examTemplates: ['playful'] },
      publicUrl: 'https://pellomarin.example/cbt/physics', instruction: '<p>Quick quiz. You cannot go back once you move on.</p>',
      policy: policy({ recordScreen: true, screenIntervalSeconds: 15, blockVirtualMachine: false }),
      questions: [
        question('q-phy-1', {
          type: 'objective', question: 'The SI unit of force is the', options: opts('joule', 'newton', 'watt', 'pascal'),
          key: { kind: 'single', option: 1 },
        }),
        question('q-phy-2', {
          type: 'true_or_false', question: 'Sound travels faster in air than in steel.', options: opts('True', 'False'),
          key: { kind: 'single', option: 1 },
        }),
        question('q-phy-3', {
          type: 'slider', question: 'Set the slider to the boiling point of water at sea level, in °C.',
          key: { kind: 'none' }, mark: 1,
        }),
      ],
    },
  ];
  return { users: [user], spaces, students, faceProfiles, exams };
}
