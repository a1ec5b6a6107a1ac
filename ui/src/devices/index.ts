export { captureBurst, captureFrame, openCameraPreview, stopCameraPreview } from './cameraPreview';
export type { CameraPreview, PreviewSink } from './cameraPreview';
export { CAMERA_FLIP_KEY, applyCameraFlip, readCameraFlip, toggleCameraFlip } from './cameraFlip';
export { loadDeviceFingerprint } from './deviceFingerprint';
