import { faceResultMessage, launchFailureMessage, offersCameraSettings, pinErrorMessage } from './gateMessages';

const NOT_ALLOWED = 'This app is not allowed to use your camera. Allow the camera for this app, then try again.';
const BLOCKED = 'Camera access was blocked. Open your device settings, allow the camera for this app, then try again.';
const NO_CAMERA =
  'We could not find a working camera. Check that your camera is connected and that no other app is using it, then try again.';
const START = 'We could not start your CBT. Tap Try again.';

describe('launchFailureMessage', () => {
  it.each<[unknown, string]>([
    [new Error('NotAllowedError: denied by user'), NOT_ALLOWED],
    ['could not open camera: Permission denied', NOT_ALLOWED],
    ['Access denied', NOT_ALLOWED],
    ['The operation was aborted', BLOCKED],
    ['could not open camera: no device', NO_CAMERA],
    ['could not read camera frame: EIO', NO_CAMERA],
    ['could not start camera stream: busy', NO_CAMERA],
    ['Device not found', NO_CAMERA],
    [new Error("You aren't enrolled in this school's exam roster."), 'This account is not a student in this school. Sign in with your own student username.'],
    [new Error('Unknown exam launch token'), 'That took too long, so we have to start again. Tap Try again.'],
    [new Error('We could not continue your CBT. Tap Try again.'), 'We could not continue your CBT. Tap Try again.'],
    [new Error('We could not check your face. Tap Try again.'), 'We could not check your face. Tap Try again.'],
    ['invalid type: null, expected a sequence', START],
    [undefined, START],
    [new Error('401 Unauthorized'), 'You have been signed out. Please sign in again.'],
  ])('%s', (error, message) => {
    expect(launchFailureMessage(error)).toBe(message);
  });
});

describe('faceResultMessage', () => {
  it.each<[string | null | undefined, string]>([
    [null, "We couldn't confirm it was you. Please try again."],
    ['', "We couldn't confirm it was you. Please try again."],
    ['LIVENESS_FAILED and multiple faces', 'Please look directly at the camera in better light.'],
    ['low confidence', "We couldn't see your face clearly. Move slightly closer and try again."],
    ['Multiple people', 'We saw more than one face. Please be alone in front of the camera.'],
    ['two faces seen', 'We saw more than one face. Please be alone in front of the camera.'],
    ['REJECTED', "We couldn't confirm it was you. Please try again."],
  ])('%s', (reason, message) => {
    expect(faceResultMessage(reason)).toBe(message);
  });
});

describe('pinErrorMessage', () => {
  it.each([
    ['PIN EXPIRED', 'That pin has expired. Ask your teacher for the new one.'],
    ['Incorrect exam pin', 'That pin is not correct. Check it with your teacher, then type it again.'],
  ])('%s', (text, message) => {
    expect(pinErrorMessage(text)).toBe(message);
  });
});

describe('offersCameraSettings', () => {
  it.each<[string | null, boolean]>([
    [null, false],
    ['', false],
    [NOT_ALLOWED, true],
    [BLOCKED, true],
    ['Please look directly at the camera in better light.', true],
    ["We couldn't confirm it was you. Please try again.", false],
    [START, false],
  ])('%s', (message, offered) => {
    expect(offersCameraSettings(message)).toBe(offered);
  });
});
